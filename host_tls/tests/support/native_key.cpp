/*
 * Makes key pairs with GnuTLS and signs with them in process. generate creates the private key and
 * exports its public half as DER; platform_key then wraps a copy of the key in a callback, through
 * which a session reaches sign.
 */
#include "native_key.hpp"

#include <stdexcept>

namespace brimlock_host_tls::testing {

NativeKey NativeKey::generate(gnutls_pk_algorithm_t algorithm, unsigned bits) {
    NativeKey made;
    gnutls_privkey_t raw = nullptr;
    if (gnutls_privkey_init(&raw) < 0)
        throw std::runtime_error("gnutls_privkey_init");
    // Owned from here on, so a later throw still frees the handle. Copies of the NativeKey share
    // it, and the last one releases it.
    made.key_.reset(raw, gnutls_privkey_deinit);
    if (gnutls_privkey_generate(raw, algorithm, bits, 0) < 0)
        throw std::runtime_error("gnutls_privkey_generate");
    gnutls_pubkey_t pub_raw = nullptr;
    gnutls_pubkey_init(&pub_raw);
    UniquePubkey pub(pub_raw);
    if (gnutls_pubkey_import_privkey(pub.get(), raw, 0, 0) < 0)
        throw std::runtime_error("gnutls_pubkey_import_privkey");
    GnutlsBuffer der;
    if (gnutls_pubkey_export2(pub.get(), GNUTLS_X509_FMT_DER, &der.datum) < 0)
        throw std::runtime_error("gnutls_pubkey_export2");
    made.spki_.assign(der.bytes().begin(), der.bytes().end());
    return made;
}

std::vector<std::uint8_t> NativeKey::sign(std::span<const std::uint8_t> message) const {
    auto data = datum_of(message);
    GnutlsBuffer signature;
    // The algorithm is fixed, so signing needs a P-256 key even though generate can make others.
    if (gnutls_privkey_sign_data2(key_.get(), GNUTLS_SIGN_ECDSA_SECP256R1_SHA256, 0, &data,
                                  &signature.datum) < 0)
        throw std::runtime_error("gnutls_privkey_sign_data2");
    return {signature.bytes().begin(), signature.bytes().end()};
}

signer::PlatformKey
NativeKey::platform_key(std::shared_ptr<std::vector<std::vector<std::uint8_t>>> seen) const {
    auto public_key = parse_spki(spki_);
    if (!public_key)
        throw std::runtime_error("not a canonical P-256 key");
    // The callback holds its own copy, so it can outlive this object.
    NativeKey self = *this;
    return signer::PlatformKey::make(
        std::move(public_key).value(),
        [self, seen](std::span<const std::uint8_t> message) -> Result<std::vector<std::uint8_t>> {
            // Recorded before signing, so a message whose signing fails is still listed.
            if (seen)
                seen->emplace_back(message.begin(), message.end());
            return self.sign(message);
        });
}

} // namespace brimlock_host_tls::testing
