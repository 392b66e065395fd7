// Holds the destination lock for exactly as long as one command runs.
#pragma once

#include <cstdint>

namespace InstallerCore {

// Owns the descriptor destinationLock(target:appId:) returns: on every way out it unlocks and
// then closes it, so the lock is never held longer than the command that took it.
class HeldLock {
public:
    explicit HeldLock(std::int32_t fd) : m_fd(fd) {}
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock();

private:
    std::int32_t m_fd;
};

} // namespace InstallerCore
