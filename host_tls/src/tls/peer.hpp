// Verification of the other side: only the pinned raw P-256 public key is admitted.
#pragma once

#include "base/public_key.hpp"

#include <gnutls/gnutls.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace brimlock_host_tls::tls {

class Peer {
public:
    static constexpr std::string_view text = "RpkPeerVerifier";

    enum class Verdict { accept, malformed_credential, application_verification_failure };

    // pin absent only for a server that accepts any client key.
    explicit Peer(std::optional<Pin> pin) : pin_(pin) {}

    // The common check of a peer's credential: exactly one canonical P-256 key, and the pinned one.
    // The engine's hook and the authentication gate both check the same credential; it is parsed
    // only the first time.
    Verdict identity(std::span<const std::uint8_t> credential, std::size_t further_certificates);

    // The engine's verify hook for a session in the given role: 0 accepts, anything else aborts
    // the handshake. The CertificateVerify signature itself is checked by GnuTLS, restricted by
    // the session's priorities to ecdsa_secp256r1_sha256.
    int verify(gnutls_session_t session, bool server_role);

    const std::optional<Pin>& pin() const { return pin_; }

private:
    std::optional<Pin> pin_;
    std::vector<std::uint8_t> parsed_; // the last credential that passed parse_spki
};

} // namespace brimlock_host_tls::tls
