// The production signature and publisher checks, on the code-signing layer and spctl.
#pragma once

#include <string>

#include "AnchorStore.h"
#include "CodeTrust.h"
#include "SystemServices.h"

namespace InstallerCore {

// The production code trust: Developer ID signatures through the code-signing layer, and the
// system's execution assessment through the spctl tool. Stateless apart from where it looks;
// production uses the installed anchor store and spctl beside the helper, tests pass their own.
class DeveloperIDTrust final : public CodeTrust {
public:
    explicit DeveloperIDTrust(std::string anchorStorePath = CodeSigning::AnchorStore::defaultPath(),
                              std::string spctlPath = SystemTools::production().spctl);

    // The requirement text for a team, in the code-signing requirement language.
    static std::string developerIdRequirement(const std::string& teamId);

    void validateScope(const InstallRequest& request) const override;
    void validate(const std::string& path, const std::string& teamId) const override;
    void assess(const std::string& path) const override;

private:
    std::string m_anchorStorePath;
    std::string m_spctlPath;
};

} // namespace InstallerCore
