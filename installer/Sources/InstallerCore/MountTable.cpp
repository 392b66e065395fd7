/*
 * Finds the mount that holds a path by asking statx for its mount ID and then looking for that ID
 * in /proc/self/mountinfo. Going by ID avoids comparing path prefixes, which stacked mounts would
 * make ambiguous. An empty result means the answer is unknown.
 */
#include "MountTable.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace InstallerCore {

namespace {

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

} // namespace

std::string unescapedMountField(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands. "a\040b" becomes
        // "a b", since 0*64 + 4*8 + 0 = 32.
        if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) &&
            isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

namespace {

// The returned mask is checked because statx can succeed without filling in the mount ID.
std::optional<std::uint64_t> mountIdOf(int directory, const char* name) {
    struct statx info {};
    if (::statx(directory, name, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) != 0 ||
        !(info.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return info.stx_mnt_id;
}

} // namespace

std::optional<MountEntry> mountHolding(const std::string& path) {
    std::optional<std::uint64_t> id = mountIdOf(AT_FDCWD, path.c_str());
    if (!id)
        return std::nullopt;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        // "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER"
        std::istringstream fields(line);
        MountEntry entry;
        std::string parent, device, options, field;
        if (!(fields >> entry.id >> parent >> device >> entry.root >> entry.mountPoint >> options))
            continue;
        if (entry.id != *id)
            continue;
        // The number of optional fields varies, possibly none, so the "-" separator is the only
        // way to find where the type starts.
        while (fields >> field && field != "-") {
        }
        fields >> entry.type >> entry.source >> entry.superOptions;
        // Decoded only after splitting: an escaped space turned back earlier would break one path
        // into two fields.
        entry.root = unescapedMountField(entry.root);
        entry.mountPoint = unescapedMountField(entry.mountPoint);
        entry.source = unescapedMountField(entry.source);
        return entry;
    }
    return std::nullopt;
}

std::optional<bool> isMountRoot(int directory, const std::string& name) {
    struct statx info {};
    // stx_attributes_mask tells whether the attribute is supported here; without that test, "not
    // supported" would pass for "not a mount root".
    if (::statx(directory, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0 ||
        !(info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return std::nullopt;
    return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

} // namespace InstallerCore
