#include "Installer.h"

#include <cstdio>
#include <cstdlib>

namespace InstallerCore {

Installer::Installer(InstallerServices services) : m_services(std::move(services)) {
    const InstallerServices& s = m_services;
    // A programming error, not input: stop even in builds without assertions.
    if (!(s.exitTimeout > 0 && s.exitTimeout <= kHostExitTimeout) || !s.trust || !s.runTool ||
        !s.processIdentity || !s.observe) {
        std::fprintf(stderr,
                     "Installer: exitTimeout must lie in (0, %g] and every dependency be set\n",
                     kHostExitTimeout);
        std::abort();
    }
}

std::optional<ProcessIdentity> Installer::processIdentity(std::int32_t pid) const {
    return m_services.processIdentity(pid);
}

std::optional<std::string> Installer::processPath(std::int32_t pid) const {
    return executablePathOfProcess(pid);
}

std::string Installer::helperPath() const {
    return currentExecutablePath();
}

} // namespace InstallerCore
