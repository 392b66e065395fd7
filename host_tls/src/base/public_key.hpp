// The one public-key form the bridge accepts, and pins.
#pragma once

#include "base/failure.hpp"
#include "base/gnutls_handles.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace brimlock_host_tls {

// DER SubjectPublicKeyInfo of a P-256 key with the uncompressed point: always 91 bytes.
inline constexpr std::size_t spki_size = 91;
inline constexpr std::size_t pin_size = 32;

using Pin = std::array<std::uint8_t, pin_size>;

// A P-256 public key that passed parse_spki, with its canonical encoding.
class PublicKey {
public:
    PublicKey(UniquePubkey key, std::span<const std::uint8_t> der)
        : key_(std::move(key)), der_(der.begin(), der.end()) {}

    gnutls_pubkey_t handle() const { return key_.get(); }
    std::span<const std::uint8_t> der() const { return der_; }

    // True when signature is a DER ECDSA P-256 signature over SHA-256(message) by this key.
    bool verifies(std::span<const std::uint8_t> message,
                  std::span<const std::uint8_t> signature) const;

private:
    UniquePubkey key_;
    std::vector<std::uint8_t> der_;
};

// Accepts exactly the canonical 91-byte P-256 SubjectPublicKeyInfo with a point on the curve.
// The failure text is the one the bridge reports for a bad local key.
Result<PublicKey> parse_spki(std::span<const std::uint8_t> der);

// SHA-256 of the bytes, as the raw 32-byte pin.
Pin pin_of(std::span<const std::uint8_t> spki);

// Compares all 32 bytes whatever they hold, so timing says nothing about where they differ.
bool pins_equal(const Pin& a, const Pin& b);

} // namespace brimlock_host_tls
