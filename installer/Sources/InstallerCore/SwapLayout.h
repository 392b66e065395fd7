// Layouts on which the application cannot be exchanged with its staged release.
#pragma once

#include <string>

namespace InstallerCore {

// Refuses, before anything is staged, an installed application `target` (canonical) that an
// exchange beside it could never replace, or whose file system cannot hold a release:
// - on FAT or exFAT: "Application file system cannot hold file modes and links (NAME)";
// - a mount point, a bind mount over its name among them: "Application is a mount point and
//   cannot be replaced atomically";
// - a directory of an overlay's lower layer, which the overlay does not move: "Application lies
//   in a read-only overlay layer and cannot be replaced atomically".
// A btrfs subvolume has a device of its own but is no mount; it moves, and passes.
void requireSwappableLayout(const std::string& target);

} // namespace InstallerCore
