// Forces a whole directory tree to stable storage.
#pragma once

#include <string>

namespace InstallerCore {

// Starts the write-back of the whole file system holding `root` and waits for it, best effort.
// One write-back commits a tree in a single journal transaction (file by file, each fsync forces
// one of its own: measured two to three times slower), so syncTree() after it finds the entries
// clean. It only reads and waits, so it may run beside other work.
void writeBackFileSystem(const std::string& root);

// Forces every regular file and directory under `root` (itself included) to stable storage,
// never following a symbolic link; a link's own entry is durable with its directory. The fsync
// of each entry reports any error its write-back met. Fails with "Cannot synchronize <path>:
// <reason>".
void syncTree(const std::string& root);

} // namespace InstallerCore
