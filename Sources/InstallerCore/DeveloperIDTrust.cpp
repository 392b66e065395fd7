#include "DeveloperIDTrust.h"

#include "InstallerFailure.h"

namespace InstallerCore {

// Placeholder until the code-signing layer lands: refuse everything rather than accept unsigned
// code.
void DeveloperIDTrust::validateScope(const InstallRequest&) const {
    throw InstallerFailure("Developer ID checks are not yet available");
}

void DeveloperIDTrust::validate(const std::string&, const std::string&) const {
    throw InstallerFailure("Developer ID checks are not yet available");
}

void DeveloperIDTrust::assess(const std::string&) const {
    throw InstallerFailure("Developer ID checks are not yet available");
}

} // namespace InstallerCore
