#include "base/public_key.hpp"
#include "base/failure_messages.hpp"

#include <gnutls/crypto.h>

#include <algorithm>
#include <cstring>

namespace brimlock_host_tls {

namespace {

// SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING (66 bytes, 0 unused) }, 04.
constexpr std::uint8_t spki_prefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                        0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                        0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

bool is_p256(gnutls_pubkey_t key) {
    if (gnutls_pubkey_get_pk_algorithm(key, nullptr) != GNUTLS_PK_ECDSA)
        return false;
    gnutls_ecc_curve_t curve = GNUTLS_ECC_CURVE_INVALID;
    gnutls_datum_t x{}, y{};
    if (gnutls_pubkey_export_ecc_raw2(key, &curve, &x, &y, 0) < 0)
        return false;
    gnutls_free(x.data);
    gnutls_free(y.data);
    return curve == GNUTLS_ECC_CURVE_SECP256R1;
}

// Only the canonical encoding passes: the key must encode back to the very same bytes.
bool encodes_back_to(gnutls_pubkey_t key, std::span<const std::uint8_t> der) {
    GnutlsBuffer again;
    if (gnutls_pubkey_export2(key, GNUTLS_X509_FMT_DER, &again.datum) < 0)
        return false;
    auto bytes = again.bytes();
    return std::equal(bytes.begin(), bytes.end(), der.begin(), der.end());
}

} // namespace

bool PublicKey::verifies(std::span<const std::uint8_t> message,
                         std::span<const std::uint8_t> signature) const {
    auto data = datum_of(message);
    auto sig = datum_of(signature);
    return gnutls_pubkey_verify_data2(key_.get(), GNUTLS_SIGN_ECDSA_SECP256R1_SHA256, 0, &data,
                                      &sig) >= 0;
}

Result<PublicKey> parse_spki(std::span<const std::uint8_t> der) {
    if (der.size() != spki_size)
        return failures::not_canonical_spki;
    // The fixed header first: it rules out other algorithms, curves and point forms cheaply.
    if (!std::equal(std::begin(spki_prefix), std::end(spki_prefix), der.begin()))
        return failures::not_canonical_spki;
    gnutls_pubkey_t raw = nullptr;
    if (gnutls_pubkey_init(&raw) < 0)
        return failures::not_canonical_spki;
    UniquePubkey key(raw);
    auto data = datum_of(der);
    if (gnutls_pubkey_import(key.get(), &data, GNUTLS_X509_FMT_DER) < 0)
        return failures::not_canonical_spki;
    if (!is_p256(key.get()))
        return failures::not_canonical_spki;
    // Rejects points that are not on the curve.
    if (gnutls_pubkey_verify_params(key.get()) < 0)
        return failures::not_canonical_spki;
    if (!encodes_back_to(key.get(), der))
        return failures::not_canonical_spki;
    return PublicKey(std::move(key), der);
}

Pin pin_of(std::span<const std::uint8_t> spki) {
    Pin pin{};
    gnutls_hash_fast(GNUTLS_DIG_SHA256, spki.data(), spki.size(), pin.data());
    return pin;
}

bool pins_equal(const Pin& a, const Pin& b) {
    // volatile keeps each byte's result opaque, so the loop cannot stop at the first difference.
    volatile std::uint8_t all_equal = 1;
    for (std::size_t i = 0; i < pin_size; ++i) {
        volatile std::uint8_t same = static_cast<std::uint8_t>(a[i] == b[i]);
        all_equal = static_cast<std::uint8_t>(all_equal & same);
    }
    return all_equal == 1;
}

} // namespace brimlock_host_tls
