#include "SwapLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "FileIo.h"
#include "InstallerFailure.h"
#include "MountTable.h"
#include "TransactionLayout.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

// The FAT family, by the kernel's name for it; a FUSE driver mounts it as "fuseblk", which
// names no file system, so its volume's boot sector is read instead.
std::optional<std::string> fatFamilyName(const MountEntry& mount) {
    for (std::string_view name : {"vfat", "msdos", "exfat", "fuse.exfat"}) {
        if (mount.type == name)
            return std::string(name.substr(name.find('.') + 1));
    }
    if (mount.type != "fuseblk")
        return std::nullopt;
    // Only a block device is read: a source of another kind could block or mean nothing.
    Support::UniqueFd device(
        ::open(mount.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    std::array<char, 512> sector{};
    if (!device || ::fstat(device.get(), &info) != 0 || !S_ISBLK(info.st_mode) ||
        Support::readFull(device.get(), sector.data(), sector.size()) !=
            static_cast<ssize_t>(sector.size()))
        return std::nullopt;
    std::string_view boot(sector.data(), sector.size());
    if (boot.substr(3, 8) == "EXFAT   ")
        return "exfat";
    if (boot.substr(54, 5) == "FAT12" || boot.substr(54, 5) == "FAT16" ||
        boot.substr(82, 5) == "FAT32")
        return "vfat";
    return std::nullopt;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

bool isOpaque(const std::string& upperDirectory) {
    for (const char* name : {"trusted.overlay.opaque", "user.overlay.opaque"}) {
        char value = 0;
        if (::lgetxattr(upperDirectory.c_str(), name, &value, 1) == 1 && value == 'y')
            return true;
    }
    return false;
}

// An overlay moves a directory only when it lies wholly in the upper layer, unless it may
// record redirects. The layers are read from the mount's options; where they cannot be seen
// (a container's overlay, made outside it), nothing is refused on a guess.
bool overlayMoves(const MountEntry& mount, const std::string& target) {
    std::string lower, upper;
    // The table shows redirect_dir only where it differs from the module's default.
    std::ifstream byDefault("/sys/module/overlay/parameters/redirect_dir");
    std::string defaultValue;
    bool redirects = byDefault >> defaultValue && defaultValue == "Y";
    for (const std::string& option : split(mount.superOptions, ',')) {
        if (option.starts_with("lowerdir="))
            lower = option.substr(9);
        else if (option.starts_with("upperdir="))
            upper = unescapedMountField(option.substr(9));
        else if (option.starts_with("redirect_dir="))
            redirects = option == "redirect_dir=on";
    }
    if (redirects)
        return true;
    std::string inside = mount.root == "/" ? "" : mount.root;
    inside += target.substr(mount.mountPoint == "/" ? 0 : mount.mountPoint.size());
    if (!upper.empty() && isOpaque(upper + inside))
        return true; // it hides whatever the lower layers hold at its name
    for (const std::string& layer : split(lower, ':')) {
        if (!layer.empty() && Support::pathExists(unescapedMountField(layer) + inside))
            return false;
    }
    return true;
}

} // namespace

void requireSwappableLayout(const std::string& target) {
    std::optional<MountEntry> mount = mountHolding(parentDirectory(target));
    if (!mount)
        return;
    if (std::optional<std::string> fat = fatFamilyName(*mount))
        throw InstallerFailure("Application file system cannot hold file modes and links (" + *fat +
                               ")");
    Support::UniqueFd parent(
        ::open(parentDirectory(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string name = target.substr(target.find_last_of('/') + 1);
    if (parent && isMountRoot(parent.get(), name).value_or(false))
        throw InstallerFailure("Application is a mount point and cannot be replaced atomically");
    if (mount->type == "overlay" && !overlayMoves(*mount, target))
        throw InstallerFailure(
            "Application lies in a read-only overlay layer and cannot be replaced atomically");
}

} // namespace InstallerCore
