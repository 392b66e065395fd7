// SHA-256, incremental and whole, and hexadecimal text of digests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <gnutls/crypto.h>

namespace Support {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256 on GnuTLS, which uses the CPU's SHA instructions where present.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    void update(const void* data, std::size_t size);
    // Returns the digest and resets the hasher for reuse.
    Sha256Digest finish();

    static Sha256Digest digest(std::span<const std::uint8_t> bytes);

private:
    gnutls_hash_hd_t m_handle{};
};

// Lower-case hexadecimal text of bytes.
std::string toHex(std::span<const std::uint8_t> bytes);

} // namespace Support
