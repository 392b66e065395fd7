// Reads of files whose size comes from outside, never past a limit.
#pragma once

#include <cstddef>
#include <string>

namespace InstallerCore {

// Reads from `fd` until its end or until `limit` + 1 bytes have arrived, so that a caller sees
// an oversized file without reading all of it. `path` names the file in failures.
std::string readUpTo(int fd, const std::string& path, std::size_t limit);

} // namespace InstallerCore
