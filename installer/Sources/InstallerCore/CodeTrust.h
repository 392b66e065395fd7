// The signature and publisher checks the installer depends on, as an interface.
#pragma once

#include <string>

#include "InstallRecords.h"

namespace InstallerCore {

// Signature and publisher checks, injected into the Installer. Every check returns normally on
// acceptance and throws InstallerFailure (or passes a platform failure on) on rejection.
class CodeTrust {
public:
    virtual ~CodeTrust() = default;

    // The request names a publisher in the accepted form.
    virtual void validateScope(const InstallRequest& request) const = 0;
    // The bundle or executable at `path` carries a valid Developer ID signature of `teamId`.
    virtual void validate(const std::string& path, const std::string& teamId) const = 0;
    // The system would allow the bundle at `path` to be executed.
    virtual void assess(const std::string& path) const = 0;
};

} // namespace InstallerCore
