// A signer's private key and certificate chain, as the signing side loads them.
#pragma once

#include <string>
#include <vector>

#include "GnuTlsHandles.h"

namespace CodeSigning {

// A private key with its certificate chain (leaf first), as read from two PEM files.
class SigningIdentity {
public:
    // Throws SigningError unless the key is ECDSA P-256 and belongs to the chain's first
    // certificate.
    static SigningIdentity load(const std::string& keyPemPath, const std::string& chainPemPath);
    static SigningIdentity fromPem(std::string keyPem, std::string_view chainPem);

    gnutls_privkey_t key() const { return m_key.get(); }
    gnutls_x509_crt_t leaf() const { return m_chain.front().get(); }
    const std::vector<Gnutls::Crt>& chain() const { return m_chain; }

private:
    SigningIdentity() = default;

    Gnutls::PrivKey m_key;
    std::vector<Gnutls::Crt> m_chain;
};

} // namespace CodeSigning
