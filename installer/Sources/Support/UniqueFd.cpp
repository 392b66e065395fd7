#include "UniqueFd.h"

#include <unistd.h>

namespace Support {

void UniqueFd::reset(int fd) {
    int old = std::exchange(m_fd, fd);
    if (old >= 0)
        (void)::close(old); // Linux releases the descriptor even when close reports an error.
}

} // namespace Support
