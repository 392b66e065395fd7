#include "DurableTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "PlatformErrors.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

struct CloseDirectory {
    void operator()(DIR* directory) const { (void)::closedir(directory); }
};

[[noreturn]] void cannotSync(const std::string& path) {
    throw platformFailure("Cannot synchronize", path);
}

// What one walk does with each regular file, and with each directory after its entries.
enum class Pass {
    startWriteBack, // hand all dirty data to the device at once, without waiting
    sync,           // then wait for each entry: by now most of it is on the disk
};

void walk(int directory, const std::string& path, Pass pass) {
    int listing = ::dup(directory);
    if (listing < 0)
        cannotSync(path);
    std::unique_ptr<DIR, CloseDirectory> entries(::fdopendir(listing));
    if (!entries) {
        ::close(listing);
        cannotSync(path);
    }
    ::rewinddir(entries.get()); // the duplicate shares its position with an earlier walk's
    errno = 0;
    while (const dirent* entry = ::readdir(entries.get())) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                cannotSync(path + "/" + name);
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != DT_DIR && type != DT_REG) {
            errno = 0;
            continue; // links and special files have no content of their own to write back
        }
        std::string child = path + "/" + name;
        // O_NONBLOCK: an entry swapped for a FIFO since the listing cannot stall the open.
        int flags =
            O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (type == DT_DIR ? O_DIRECTORY : 0);
        Support::UniqueFd fd(::openat(directory, name.c_str(), flags));
        if (!fd)
            cannotSync(child);
        if (type == DT_DIR)
            walk(fd.get(), child, pass);
        else if (pass == Pass::startWriteBack)
            (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE); // only a hint
        else if (::fsync(fd.get()) != 0)
            cannotSync(child);
        errno = 0;
    }
    if (errno != 0)
        cannotSync(path);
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
