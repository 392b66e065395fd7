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

// fsync of every regular file and directory, directories after their entries.
void syncEntries(int directory, const std::string& path) {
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
            syncEntries(fd.get(), child);
        else if (::fsync(fd.get()) != 0)
            cannotSync(child);
    }
    if (::fsync(directory) != 0)
        cannotSync(path);
}

} // namespace

void writeBackFileSystem(const std::string& root) {
    Support::UniqueFd directory(
        ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (directory)
        (void)::syncfs(directory.get()); // errors surface at each entry's fsync
}

void syncTree(const std::string& root) {
    Support::UniqueFd directory(
        ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!directory)
        cannotSync(root);
    syncEntries(directory.get(), root);
}

} // namespace InstallerCore
