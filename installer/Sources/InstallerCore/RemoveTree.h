// Removes a directory tree without following links or crossing into another file system.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace InstallerCore {

// Removes the directory `path` and everything in it, without following a symbolic link or
// entering another mounted file system. The entries `last`, directly inside it, are removed in
// that order after every other one and just before the directory itself, so that a removal cut
// short leaves them behind. Fails with "Cannot remove <path>: <reason>".
void removeTree(const std::string& path, std::initializer_list<std::string_view> last);

} // namespace InstallerCore
