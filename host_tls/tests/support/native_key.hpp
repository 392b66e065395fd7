// A P-256 key held in native memory, standing in for the host's signer in C++ tests and fuzzers.
#pragma once

#include "base/gnutls_handles.hpp"
#include "base/public_key.hpp"
#include "signer/platform_key.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace brimlock_host_tls::testing {

class NativeKey {
public:
    // A fresh key of the algorithm (P-256 unless told otherwise).
    static NativeKey generate(gnutls_pk_algorithm_t algorithm = GNUTLS_PK_ECDSA,
                              unsigned bits = GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1));

    const std::vector<std::uint8_t>& spki() const { return spki_; }
    Pin pin() const { return pin_of(spki_); }
    gnutls_privkey_t handle() const { return key_.get(); }

    // A DER ECDSA-SHA256 signature over message.
    std::vector<std::uint8_t> sign(std::span<const std::uint8_t> message) const;

    // A platform key that signs with this key and records every message it signs.
    signer::PlatformKey
    platform_key(std::shared_ptr<std::vector<std::vector<std::uint8_t>>> seen = nullptr) const;

private:
    std::shared_ptr<std::remove_pointer_t<gnutls_privkey_t>> key_;
    std::vector<std::uint8_t> spki_;
};

} // namespace brimlock_host_tls::testing
