/*
 * Deletes a directory tree depth first, naming each entry relative to an open directory descriptor
 * so that a link swapped in below the root is not followed. removeTree opens the parent and the
 * directory, removeContents and removeEntry recurse through the entries, and then the reserved
 * entry and the emptied directory go. The first failure throws and leaves the rest in place.
 */
#include "RemoveTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileIo.h"
#include "PlatformErrors.h"
#include "TransactionLayout.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

// The mount check passes EBUSY itself, since no system call has failed there to set errno.
[[noreturn]] void cannotRemove(const std::string& path, int error = errno) {
    throw platformFailure("Cannot remove", path, error);
}

void removeEntry(int directory, const std::string& name, const std::string& path, dev_t device);

void removeContents(int directory, const std::string& path, dev_t device, std::string_view keep) {
    auto names = Support::entryNames(directory);
    if (!names)
        cannotRemove(path);
    for (const std::string& name : *names) {
        if (name != keep)
            removeEntry(directory, name, path + "/" + name, device);
    }
}

void removeEntry(int directory, const std::string& name, const std::string& path, dev_t device) {
    struct stat info {};
    if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // The entry vanished after the listing, which is the outcome wanted.
        if (errno == ENOENT)
            return;
        cannotRemove(path);
    }
    if (S_ISDIR(info.st_mode)) {
        // Whatever is mounted there is not ours to delete, and may be read-only anyway.
        if (info.st_dev != device)
            cannotRemove(path, EBUSY);
        Support::UniqueFd child(
            ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child)
            cannotRemove(path);
        // The empty name matches no entry, so a nested file that shares the reserved name is
        // deleted like the others.
        removeContents(child.get(), path, device, {});
    }
    if (::unlinkat(directory, name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0 &&
        errno != ENOENT)
        cannotRemove(path);
}

} // namespace

void removeTree(const std::string& path, std::string_view last) {
    std::string parentPath = parentDirectory(path);
    std::string name = path.substr(path.find_last_of('/') + 1);
    Support::UniqueFd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent)
        cannotRemove(path);
    Support::UniqueFd directory(
        ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!directory || ::fstat(directory.get(), &info) != 0)
        cannotRemove(path);
    removeContents(directory.get(), path, info.st_dev, last);
    // An empty `last` reserves nothing. Flags of 0 unlink a file or link, so `last` cannot name a
    // directory.
    if (!last.empty() && ::unlinkat(directory.get(), std::string(last).c_str(), 0) != 0 &&
        errno != ENOENT)
        cannotRemove(path + "/" + std::string(last));
    // A directory that is already gone counts as a failure here, unlike a vanished entry above.
    if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0)
        cannotRemove(path);
}

} // namespace InstallerCore
