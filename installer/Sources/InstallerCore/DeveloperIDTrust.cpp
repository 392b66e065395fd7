#include "DeveloperIDTrust.h"

#include <optional>

#include "InstallerFailure.h"
#include "RequestRules.h"
#include "Requirement.h"
#include "StaticCode.h"

namespace InstallerCore {

// How long the system assessment may take.
static constexpr double assessTimeout = 90;

DeveloperIDTrust::DeveloperIDTrust(std::string anchorStorePath, std::string spctlPath)
    : m_anchorStorePath(std::move(anchorStorePath)), m_spctlPath(std::move(spctlPath)) {}

// The team goes between double quotes; quoting it keeps any text a literal, so a caller that
// skipped validateScope still cannot change what the requirement says.
static std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string DeveloperIDTrust::developerIdRequirement(const std::string& teamId) {
    return "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
           "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and certificate "
           "leaf[subject.OU] = " +
           quoted(teamId);
}

void DeveloperIDTrust::validateScope(const InstallRequest& request) const {
    if (!isTeamIdForm(request.teamId))
        throw InstallerFailure("Invalid Developer ID publisher");
}

void DeveloperIDTrust::validate(const std::string& path, const std::string& teamId) const {
    std::optional<CodeSigning::StaticCode> code = CodeSigning::StaticCode::createWithPath(path);
    if (!code)
        throw InstallerFailure("Cannot read code signature");
    std::optional<CodeSigning::Requirement> requirement =
        CodeSigning::Requirement::compile(developerIdRequirement(teamId));
    if (!requirement)
        throw InstallerFailure("Invalid code signing requirement");
    using namespace CodeSigning;
    // The strict, nested, all-architectures flags (together 25).
    constexpr ValidityFlags flags = CheckAllArchitectures | CheckNestedCode | StrictValidate;
    static_assert(flags == 25);
    Verdict<VerifiedCode> verdict =
        checkValidity(*code, flags, &*requirement, AnchorStore::load(m_anchorStorePath));
    // The verdict's reason (which file changed, which marker is missing) is what lets a vendor
    // act; the text before it stays the one hosts compare.
    if (!verdict)
        throw InstallerFailure("Invalid Developer ID signature or publisher: " + verdict.reason());
}

void DeveloperIDTrust::assess(const std::string& path) const {
    SystemCommand::run(m_spctlPath, {"--assess", "--type", "execute", path}, assessTimeout);
}

} // namespace InstallerCore
