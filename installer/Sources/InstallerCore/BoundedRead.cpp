/*
 * Wraps Support::readAll so that a missing result becomes a platform failure naming the file,
 * never an empty string.
 */
#include "BoundedRead.h"

#include "FileIo.h"
#include "PlatformErrors.h"

namespace InstallerCore {

std::string readUpTo(int fd, const std::string& path, std::size_t limit) {
    std::optional<std::string> bytes = Support::readAll(fd, limit);
    if (!bytes)
        throw platformFailure("Cannot read", path);
    return std::move(*bytes);
}

} // namespace InstallerCore
