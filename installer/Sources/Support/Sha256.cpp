/*
 * Computes SHA-256 through one GnuTLS handle held for the object's lifetime: updates feed it,
 * finish reads the digest out and leaves it ready for another message, and digest does all of this
 * on a temporary hasher.
 */
#include "Sha256.h"

#include <cassert>
#include <cstdlib>

namespace Support {

Sha256::Sha256() {
    // Only fails when the library cannot allocate; there is no meaningful way on from there.
    if (gnutls_hash_init(&m_handle, GNUTLS_DIG_SHA256) < 0)
        std::abort();
}

Sha256::~Sha256() {
    gnutls_hash_deinit(m_handle, nullptr);
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    update(bytes.data(), bytes.size());
}

void Sha256::update(const void* data, std::size_t size) {
    // An empty span may carry a null pointer; zero bytes would not change the digest, so GnuTLS is
    // not called.
    if (size == 0)
        return;
    [[maybe_unused]] int rc = gnutls_hash(m_handle, data, size);
    assert(rc == 0 && "gnutls_hash cannot fail on a valid handle");
}

Sha256Digest Sha256::finish() {
    Sha256Digest out{};
    gnutls_hash_output(m_handle, out.data()); // also resets the state
    return out;
}

Sha256Digest Sha256::digest(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // High half first: 0xa7 gives "a", then "7".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xf]);
    }
    return text;
}

} // namespace Support
