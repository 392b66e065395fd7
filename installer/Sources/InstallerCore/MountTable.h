// What the kernel's mount table says about a path: which mount holds it, and of what kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace InstallerCore {

// One line of the process's mount table, its escapes decoded.
struct MountEntry {
    std::uint64_t id{};
    std::string root;       // the directory of the file system mounted here
    std::string mountPoint; // where it is mounted
    std::string type;       // "ext4", "overlay", "fuseblk", ...
    std::string source;
    std::string superOptions;
};

// A field of the table with its "\ooo" escapes (of space, tab, newline, backslash, and in
// some options also of "," and ":") decoded.
std::string unescapedMountField(const std::string& field);

// The mount that holds `path` (not following a final link); none when it cannot be told.
std::optional<MountEntry> mountHolding(const std::string& path);

// Whether the directory entry `name` in the open directory `directory` is the root of a mount
// (a bind mount on the same device among them); none when it cannot be told. A btrfs subvolume
// has a device number of its own and yet is no mount.
std::optional<bool> isMountRoot(int directory, const std::string& name);

} // namespace InstallerCore
