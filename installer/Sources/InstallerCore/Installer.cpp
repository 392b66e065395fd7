/*
 * Checks and stores the injected dependencies, then answers questions about processes. Start times
 * come from the injected identity reader, while executable paths come straight from system
 * functions that injection does not replace.
 */
#include "Installer.h"

#include <cstdio>
#include <cstdlib>

namespace InstallerCore {

// The checks test the members because the parameters have already been moved from. The negated
// range test also refuses NaN.
Installer::Installer(std::shared_ptr<const CodeTrust> trust, double exitTimeout, Observe observe,
                     Identity identity, SystemTools tools)
    : m_trust(std::move(trust)), m_exitTimeout(exitTimeout), m_observe(std::move(observe)),
      m_identity(std::move(identity)), m_tools(std::move(tools)) {
    // A programming error, not input: stop even in builds without assertions.
    if (!(exitTimeout > 0 && exitTimeout <= 120) || !m_trust || !m_observe || !m_identity) {
        std::fputs("Installer: exitTimeout must lie in (0, 120] and every dependency be set\n",
                   stderr);
        std::abort();
    }
}

std::optional<ProcessIdentity> Installer::processIdentity(std::int32_t pid) const {
    return m_identity(pid);
}

std::optional<std::string> Installer::processPath(std::int32_t pid) const {
    return executablePathOfProcess(pid);
}

std::string Installer::helperPath() const {
    return currentExecutablePath();
}

} // namespace InstallerCore
