/*
 * Deletes a tree depth first, addressing each entry by name relative to an open descriptor of its
 * parent directory. removeContents lists a directory and hands its entries to removeEntry, which
 * calls back into removeContents for a subdirectory before unlinking it. The first failure throws,
 * so whatever was deleted by then stays deleted.
 */
#include "RemoveTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "FileIo.h"
#include "MountTable.h"
#include "PlatformErrors.h"
#include "TransactionLayout.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

// The default argument is evaluated at each call, so it picks up errno from the system call that
// just failed.
[[noreturn]] void cannotRemove(const std::string& path, int error = errno) {
    throw platformFailure("Cannot remove", path, error);
}

void removeEntry(int directory, const std::string& name, const std::string& path, dev_t device);

void removeContents(int directory, const std::string& path, dev_t device,
                    std::initializer_list<std::string_view> keep) {
    auto names = Support::entryNames(directory);
    if (!names)
        cannotRemove(path);
    // Names in `keep` are skipped at this level only; the recursive call passes an empty list, so
    // a nested file of the same name is deleted.
    for (const std::string& name : *names) {
        if (std::find(keep.begin(), keep.end(), name) == keep.end())
            removeEntry(directory, name, path + "/" + name, device);
    }
}

void removeEntry(int directory, const std::string& name, const std::string& path, dev_t device) {
    struct stat info {};
    if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return;
        cannotRemove(path);
    }
    if (S_ISDIR(info.st_mode)) {
        // Whatever is mounted there is not ours to delete, and may be read-only anyway; where the
        // table cannot tell, another device is taken for a mount. A btrfs subvolume has a
        // device of its own too, but is a directory of this file system.
        std::optional<bool> mounted = isMountRoot(directory, name);
        // Without an answer from the table, the entry's device is compared with that of the
        // directory directly holding it.
        if (mounted.value_or(info.st_dev != device))
            cannotRemove(path, EBUSY);
        Support::UniqueFd child(
            ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child)
            cannotRemove(path);
        // The child's own device is passed down, so entries inside a subvolume are compared with
        // the subvolume and not with the tree's root.
        removeContents(child.get(), path, info.st_dev, {});
    }
    // An entry that vanished since it was examined counts as removed.
    if (::unlinkat(directory, name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0 &&
        errno != ENOENT)
        cannotRemove(path);
}

} // namespace

void removeTree(const std::string& path, std::initializer_list<std::string_view> last) {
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
    for (std::string_view name : last) {
        if (::unlinkat(directory.get(), std::string(name).c_str(), 0) != 0 && errno != ENOENT)
            cannotRemove(path + "/" + std::string(name));
    }
    // Unlike for entries, a directory that is already gone is a failure here.
    if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0)
        cannotRemove(path);
}

} // namespace InstallerCore
