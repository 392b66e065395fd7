// Code on disk and the check of its signature and requirement.
#pragma once

#include <optional>
#include <string>

#include "AnchorStore.h"
#include "BundleSeal.h"
#include "Requirement.h"
#include "UniqueFd.h"
#include "ValidityFlags.h"
#include "Verdict.h"

namespace CodeSigning {

// Code on disk: a bundle directory (sealed) or a standalone executable (appended signature).
// Holds the path open, so every later check reads the same code.
class StaticCode {
public:
    enum class Kind { Bundle, Executable };

    // nullopt when the path does not exist or is neither a directory nor a regular file that
    // can be opened for reading.
    static std::optional<StaticCode> createWithPath(const std::string& path);

    Kind kind() const { return m_kind; }
    const std::string& path() const { return m_path; }
    int fd() const { return m_fd.get(); }

private:
    StaticCode(std::string path, Support::UniqueFd fd, Kind kind)
        : m_path(std::move(path)), m_fd(std::move(fd)), m_kind(kind) {}

    std::string m_path;
    Support::UniqueFd m_fd;
    Kind m_kind;
};

// Verifies the signature (and, for a bundle, every sealed entry as the flags ask) and then the
// requirement, if one is given, against the verified signer and identifier.
Verdict<VerifiedCode> checkValidity(const StaticCode& code, ValidityFlags flags,
                                    const Requirement* requirement, const AnchorStore& anchors);

} // namespace CodeSigning
