// Forces a whole directory tree to stable storage.
#pragma once

#include <string>

namespace InstallerCore {

// Forces every regular file and directory under `root` (itself included) to stable storage,
// never following a symbolic link; a link's own entry is durable with its directory. Fails
// with "Cannot synchronize <path>: <reason>".
void syncTree(const std::string& root);

} // namespace InstallerCore
