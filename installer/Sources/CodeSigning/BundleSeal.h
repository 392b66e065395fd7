// Sealing a bundle directory and verifying its seal.
#pragma once

#include <optional>
#include <string>

#include "AnchorStore.h"
#include "SignedBlob.h"
#include "SigningIdentity.h"
#include "ValidityFlags.h"
#include "Verdict.h"

namespace CodeSigning {

// Seals the bundle at `path`: signs every nested bundle first (innermost first), then writes
// the signed manifest of every entry as the seal. The identifier defaults to the bundle's
// CFBundleIdentifier, else its name without the extension. Throws SigningError.
void sealBundle(const std::string& path, const SigningIdentity& identity,
                const std::optional<std::string>& identifier = std::nullopt);

struct VerifiedCode {
    VerifiedBlob signature;
    std::string identifier;
};

// Verifies the seal of the bundle open as `bundleFd`: the signature, then the manifest against
// every entry. Refuses when anything differs.
Verdict<VerifiedCode> verifyBundle(int bundleFd, ValidityFlags flags, const AnchorStore& anchors);

} // namespace CodeSigning
