// The trusted roots a code signature must chain to, loaded from a PEM file.
#pragma once

#include <string>
#include <vector>

#include "Certificates.h"

namespace CodeSigning {

// The platform's code-signing anchors: the roots a signature must chain to for "anchor apple
// generic" and "anchor trusted". A store that cannot be read holds no anchors, so nothing is
// anchored rather than everything.
class AnchorStore {
public:
    // The production store: a PEM file at a path fixed at build time, under the running
    // program's install prefix unless that path is absolute.
    static std::string defaultPath();

    static AnchorStore load(const std::string& pemPath);
    static AnchorStore fromPem(std::string_view pem);

    AnchorStore(AnchorStore&&) = default;
    AnchorStore& operator=(AnchorStore&&) = default;

    bool empty() const { return m_anchors.empty(); }

    // Extends `chain` (leaf first, as embedded in a signature) with the anchor that issued its
    // last certificate and marks it anchored when the whole chain verifies for code signing at
    // the current time. A chain that already ends in an anchor is verified as it is.
    void anchor(SignerChain& chain) const;

private:
    AnchorStore() = default;

    gnutls_x509_crt_t findAnchorFor(gnutls_x509_crt_t last) const;

    std::vector<Gnutls::Crt> m_anchors;
    Gnutls::TrustList m_trust;
};

} // namespace CodeSigning
