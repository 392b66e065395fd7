/*
 * Reads a descriptor from its current position to end of file or one byte past the limit, so the
 * caller can recognise oversized input by its length.
 */
#include "BoundedRead.h"

#include <unistd.h>

#include "PlatformErrors.h"

namespace InstallerCore {

std::string readUpTo(int fd, const std::string& path, std::size_t limit) {
    // With limit 4, a 4-byte file returns 4 bytes and a 9-byte file returns 5.
    std::string bytes(limit + 1, '\0');
    std::size_t total = 0;
    while (total < bytes.size()) {
        ssize_t count = ::read(fd, bytes.data() + total, bytes.size() - total);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw platformFailure("Cannot read", path);
        }
        if (count == 0)
            break;
        total += static_cast<std::size_t>(count);
    }
    bytes.resize(total);
    return bytes;
}

} // namespace InstallerCore
