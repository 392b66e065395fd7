/*
 * Loads a signing key and its certificate chain from PEM and throws SigningError unless the two
 * belong together. load reads both files under a size cap and passes the text to fromPem, which
 * imports the key, checks its type, imports the chain and compares public keys. An identity that
 * is returned therefore has a non-empty chain, which leaf() relies on.
 */
#include "SigningIdentity.h"

#include <cstring>

#include "Certificates.h"
#include "FileReading.h"
#include "SigningError.h"

namespace CodeSigning {

static constexpr std::size_t maxPemBytes = 1 << 20;

SigningIdentity SigningIdentity::load(const std::string& keyPemPath,
                                      const std::string& chainPemPath) {
    std::optional<std::string> key = readSmallFile(keyPemPath, maxPemBytes);
    if (!key)
        throw SigningError("Cannot read signing key " + keyPemPath);
    std::optional<std::string> chain = readSmallFile(chainPemPath, maxPemBytes);
    if (!chain)
        throw SigningError("Cannot read certificate chain " + chainPemPath);
    // Moving the key avoids leaving a second copy of its text here that fromPem would not wipe.
    return fromPem(std::move(*key), *chain);
}

static std::vector<unsigned char> publicKeyId(gnutls_pubkey_t key) {
    std::vector<unsigned char> id(64);
    // Capacity going in, length coming out: a SHA-256 identifier shrinks the 64 bytes to 32.
    size_t size = id.size();
    if (gnutls_pubkey_get_key_id(key, GNUTLS_KEYID_USE_SHA256, id.data(), &size) < 0)
        return {};
    id.resize(size);
    return id;
}

SigningIdentity SigningIdentity::fromPem(std::string keyPem, std::string_view chainPem) {
    SigningIdentity identity;
    identity.m_key = Gnutls::makePrivKey();
    gnutls_datum_t keyData = Gnutls::view(keyPem);
    int rc = gnutls_privkey_import_x509_raw(identity.m_key.get(), &keyData, GNUTLS_X509_FMT_PEM,
                                            nullptr, 0);
    // Wiped before rc is tested, so a failed import clears the text too.
    gnutls_memset(keyPem.data(), 0, keyPem.size()); // the key text is a secret too
    if (rc < 0)
        throw SigningError("Signing key is not a PEM private key");
    // SECP256R1 is the only 256-bit curve GnuTLS offers for ECDSA.
    unsigned bits = 0;
    if (gnutls_privkey_get_pk_algorithm(identity.m_key.get(), &bits) != GNUTLS_PK_ECDSA ||
        bits != 256)
        throw SigningError("Signing key must be ECDSA P-256");

    identity.m_chain = importPemCertificates(chainPem);
    if (identity.m_chain.empty())
        throw SigningError("Certificate chain holds no PEM certificate");

    // The public half of the private key and the leaf's public key are reduced to identifiers,
    // which are equal when the keys are.
    Gnutls::PubKey fromKey = Gnutls::makePubKey();
    Gnutls::PubKey fromLeaf = Gnutls::makePubKey();
    if (gnutls_pubkey_import_privkey(fromKey.get(), identity.m_key.get(), 0, 0) < 0 ||
        gnutls_pubkey_import_x509(fromLeaf.get(), identity.leaf(), 0) < 0 ||
        publicKeyId(fromKey.get()) != publicKeyId(fromLeaf.get()))
        throw SigningError("Signing key does not match the chain's first certificate");
    return identity;
}

} // namespace CodeSigning
