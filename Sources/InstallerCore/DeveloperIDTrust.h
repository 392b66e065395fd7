#pragma once

#include "CodeTrust.h"

namespace InstallerCore {

// The production code trust: Developer ID signatures and the system's execution assessment.
class DeveloperIDTrust final : public CodeTrust {
public:
    DeveloperIDTrust() = default;

    void validateScope(const InstallRequest& request) const override;
    void validate(const std::string& path, const std::string& teamId) const override;
    void assess(const std::string& path) const override;
};

} // namespace InstallerCore
