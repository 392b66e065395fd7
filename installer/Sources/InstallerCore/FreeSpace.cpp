// Room for the staged copy: a copy that runs out of space half-way costs time and leaves the disk
// fuller still, and its message ("No space left on device" from the copying tool) comes late.
#include "Installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FileIo.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

std::uint64_t roundedUp(std::uint64_t size, std::uint64_t block) {
    return (size + block - 1) / block * block;
}

// What the tree below the directory `fd` takes once copied onto blocks of `block` bytes: each
// file's size rounded up, one block for each directory and link. None when it cannot be read,
// which the copy itself then reports.
std::optional<std::uint64_t> unpackedSize(int fd, std::uint64_t block) {
    std::optional<std::vector<std::string>> names = Support::entryNames(fd);
    if (!names)
        return std::nullopt;
    std::uint64_t total = block;
    for (const std::string& name : *names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        if (S_ISDIR(st.st_mode)) {
            Support::UniqueFd child(
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            std::optional<std::uint64_t> below =
                child ? unpackedSize(child.get(), block) : std::nullopt;
            if (!below)
                return std::nullopt;
            total += *below;
        } else {
            total += S_ISREG(st.st_mode) ? roundedUp(static_cast<std::uint64_t>(st.st_size), block)
                                         : block;
        }
    }
    return total;
}

} // namespace

void Installer::requireRoomFor(const std::string& app, const std::string& directory) const {
    struct statvfs destination {};
    if (::statvfs(directory.c_str(), &destination) != 0 || destination.f_frsize == 0)
        return;
    Support::UniqueFd source(::open(app.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::optional<std::uint64_t> needed =
        source ? unpackedSize(source.get(), destination.f_frsize) : std::nullopt;
    std::uint64_t available =
        static_cast<std::uint64_t>(destination.f_bavail) * destination.f_frsize;
    if (needed && *needed > available)
        throw InstallerFailure("Not enough free space beside the application for the release: " +
                               std::to_string(*needed) + " bytes needed, " +
                               std::to_string(available) + " available");
}

} // namespace InstallerCore
