// The PKCS#7 signed blob that seals and appended signatures carry.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "AnchorStore.h"
#include "Certificates.h"
#include "SigningIdentity.h"
#include "Verdict.h"

namespace CodeSigning {

// A DER PKCS#7 SignedData that embeds its content and the whole signing chain, signed with
// ECDSA P-256 and SHA-256. Seals and appended signatures both carry one.
std::vector<unsigned char> signEmbedded(std::string_view content, const SigningIdentity& identity);

// The content of a signed blob whose one signature verifies against the signer certificate
// carried in it, with that signer's chain (anchored when it verifies to the store).
class VerifiedBlob {
public:
    const std::string& content() const { return m_content; }
    const SignerChain& chain() const { return m_chain; }

    // Refuses unless the blob is well-formed and its signature verifies.
    static Verdict<VerifiedBlob> open(std::span<const unsigned char> der,
                                      const AnchorStore& anchors);

private:
    std::string m_content;
    std::vector<Gnutls::Crt> m_embedded;
    SignerChain m_chain;
};

} // namespace CodeSigning
