// Removes a directory tree without following links or crossing into another file system.
#pragma once

#include <string>
#include <string_view>

namespace InstallerCore {

// Removes the directory `path` and everything in it, without following a symbolic link or
// entering another mounted file system. The entry `last`, directly inside it, is removed after
// every other one and just before the directory itself, so that a removal cut short always
// leaves it behind. Fails with "Cannot remove <path>: <reason>".
void removeTree(const std::string& path, std::string_view last);

} // namespace InstallerCore
