// The handshake transcript, kept by the bridge itself.
//
// For ECDSA, GnuTLS hands an external key only the SHA-256 digest of what it wants signed. The
// host's signer must get the CertificateVerify content itself, so the session records every
// handshake message and rebuilds that content; it is signed only when its digest matches.
#pragma once

#include "base/failure.hpp"

#include <gnutls/gnutls.h>

#include <cstdint>
#include <span>
#include <vector>

namespace brimlock_host_tls::tls {

class Transcript {
public:
    // One handshake message as GnuTLS reports it: its type and body without the 4-byte header.
    // A HelloRetryRequest arrives under its own pseudo type.
    void add(unsigned gnutls_type, std::span<const std::uint8_t> body);

    // 64 bytes of 0x20, the context string of the role, 0x00 and the transcript hash so far.
    // hash is the suite's hash (SHA-384 or SHA-256).
    Result<std::vector<std::uint8_t>>
    certificate_verify_content(bool server, gnutls_digest_algorithm_t hash) const;

    // Drops the recorded messages once the handshake no longer needs them.
    void clear();

private:
    std::vector<std::uint8_t> messages_;
    // Length of the first ClientHello when a HelloRetryRequest followed it, else 0.
    std::size_t first_hello_size_ = 0;
};

} // namespace brimlock_host_tls::tls
