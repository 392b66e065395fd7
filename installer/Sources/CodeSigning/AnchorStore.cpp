/*
 * Builds a set of trusted roots from PEM text and uses it to complete and verify signer chains.
 * The roots are held twice: m_anchors serves the lookup that picks a chain's root, and m_trust
 * decides whether the chain verifies. anchor ties the two together and records the outcome in the
 * chain.
 */
#include "AnchorStore.h"

#include "FileReading.h"
#include "InstallLocation.h"

#ifndef BRIMLOCK_CODESIGN_ANCHOR_STORE
#error "the build defines BRIMLOCK_CODESIGN_ANCHOR_STORE"
#endif

namespace CodeSigning {

// Far above any real store; keeps a corrupt path from pulling in an unbounded file.
static constexpr std::size_t maxStoreBytes = 4 << 20;

std::string AnchorStore::defaultPath() {
    return Support::installedPath(BRIMLOCK_CODESIGN_ANCHOR_STORE);
}

AnchorStore AnchorStore::load(const std::string& pemPath) {
    std::optional<std::string> pem = readSmallFile(pemPath, maxStoreBytes);
    return fromPem(pem ? *pem : std::string());
}

AnchorStore AnchorStore::fromPem(std::string_view pem) {
    AnchorStore store;
    store.m_anchors = importPemCertificates(pem);
    store.m_trust = Gnutls::makeTrustList();
    for (const Gnutls::Crt& anchor : store.m_anchors) {
        // The trust list takes ownership of what it is given, so it gets its own copy.
        Gnutls::Crt copy = duplicate(anchor.get());
        gnutls_x509_crt_t raw = copy.release();
        // The call returns how many it added. On 1 the list owns raw; otherwise it is still ours
        // to free.
        if (gnutls_x509_trust_list_add_cas(store.m_trust.get(), &raw, 1, 0) != 1)
            gnutls_x509_crt_deinit(raw);
    }
    return store;
}

// Equality is tried over the whole store first, so a chain already ending in an anchor is not
// extended by another that matches as issuer. The result is borrowed from the store.
gnutls_x509_crt_t AnchorStore::findAnchorFor(gnutls_x509_crt_t last) const {
    for (const Gnutls::Crt& anchor : m_anchors) {
        if (gnutls_x509_crt_equals(last, anchor.get()))
            return anchor.get();
    }
    for (const Gnutls::Crt& anchor : m_anchors) {
        if (gnutls_x509_crt_check_issuer(last, anchor.get()))
            return anchor.get();
    }
    return nullptr;
}

void AnchorStore::anchor(SignerChain& chain) const {
    chain.anchored = false;
    if (chain.certificates.empty())
        return;
    gnutls_x509_crt_t anchor = findAnchorFor(chain.certificates.back());
    if (!anchor)
        return;
    // The pushed handle still belongs to the store, so the store must outlive the chain's use of
    // it.
    if (!gnutls_x509_crt_equals(chain.certificates.back(), anchor))
        chain.certificates.push_back(anchor);

    gnutls_typed_vdata_st purpose{};
    purpose.type = GNUTLS_DT_KEY_PURPOSE_OID;
    purpose.data = reinterpret_cast<unsigned char*>(const_cast<char*>(codeSigningPurposeOid));
    unsigned status = 0;
    int rc = gnutls_x509_trust_list_verify_crt2(m_trust.get(), chain.certificates.data(),
                                                static_cast<unsigned>(chain.certificates.size()),
                                                &purpose, 1, 0, &status, nullptr);
    // rc tells whether the check ran, status whether the chain passed; both must be zero.
    chain.anchored = rc == 0 && status == 0;
}

} // namespace CodeSigning
