#include "DestinationLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "Installer.h"
#include "PlatformErrors.h"
#include "TransactionLayout.h"

namespace InstallerCore {

HeldLock::~HeldLock() {
    (void)::flock(m_fd, LOCK_UN);
    (void)::close(m_fd);
}

std::int32_t Installer::destinationLock(const std::string& target, const std::string& appId) const {
    std::string path = checkedPath(lockFilePath(target, appId));
    // O_NOFOLLOW: a link planted at the lock's name must not make the helper create or lock a
    // file elsewhere. O_CLOEXEC: the tools and the relaunched application must not inherit the
    // lock and hold it past this command.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw InstallerFailure("Cannot open installation lock");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        (void)::close(fd);
        throw InstallerFailure("Another installer owns this application");
    }
    return fd;
}

} // namespace InstallerCore
