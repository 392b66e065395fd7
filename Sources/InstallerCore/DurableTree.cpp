#include "DurableTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileIo.h"
#include "PlatformErrors.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

[[noreturn]] void cannotSync(const std::string& path) {
    throw platformFailure("Cannot synchronize", path);
}

// What one walk does with each regular file, and with each directory after its entries.
enum class Pass {
    startWriteBack, // hand all dirty data to the device at once, without waiting
    sync,           // then wait for each entry: by now most of it is on the disk
};

void walk(int directory, const std::string& path, Pass pass) {
    auto names = Support::entryNames(directory);
    if (!names)
        cannotSync(path);
    for (const std::string& name : *names) {
        std::string child = path + "/" + name;
        struct stat info {};
        if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            cannotSync(child);
        bool isDirectory = S_ISDIR(info.st_mode);
        if (!isDirectory && !S_ISREG(info.st_mode))
            continue; // links and special files have no content of their own to write back
        // O_NONBLOCK: an entry swapped for a FIFO since the listing cannot stall the open.
        int flags =
            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (isDirectory ? O_DIRECTORY : 0);
        Support::UniqueFd fd(::openat(directory, name.c_str(), flags));
        if (!fd)
            cannotSync(child);
        if (isDirectory)
            walk(fd.get(), child, pass);
        else if (pass == Pass::startWriteBack)
            (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE); // only a hint
        else if (::fsync(fd.get()) != 0)
            cannotSync(child);
    }
    if (pass == Pass::sync && ::fsync(directory) != 0)
        cannotSync(path);
}

} // namespace

void syncTree(const std::string& root) {
    Support::UniqueFd directory(
        ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!directory)
        cannotSync(root);
    // Waiting for one file at a time would write the tree back one file at a time.
    walk(directory.get(), root, Pass::startWriteBack);
    walk(directory.get(), root, Pass::sync);
}

} // namespace InstallerCore
