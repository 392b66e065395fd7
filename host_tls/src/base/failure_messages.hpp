// Every message a Failure of the bridge can carry, in one table. Code names the entry; the text
// is what the host application sees after the native tag.
#pragma once

#include "base/failure.hpp"

namespace brimlock_host_tls::failures {

// The JNI surface.
inline constexpr Failure jni_call_failed{"host TLS JNI call failed"};
inline constexpr Failure bad_argument{"missing or oversized TLS argument"};
inline constexpr Failure client_needs_pin{"client requires a server pin"};
inline constexpr Failure pin_not_sha256{"pin must be SHA-256(SPKI)"};
inline constexpr Failure not_canonical_spki{"expected canonical P-256 SPKI DER"};
// A broken assumption of the bridge itself, never the host's or the peer's doing.
inline constexpr Failure internal_fault{"internal fault"};

// The registry.
inline constexpr Failure registry_unavailable{"TLS registry unavailable"};
inline constexpr Failure unknown_session{"unknown TLS session"};
inline constexpr Failure busy_session{"busy TLS session"};
inline constexpr Failure busy_or_failed_session{"busy or failed TLS session"};
inline constexpr Failure failed_session{"failed TLS session"};
inline constexpr Failure too_many_sessions{"too many open TLS sessions"};
inline constexpr Failure handles_exhausted{"TLS handles exhausted"};

// The session. The engine reads input from the session's own window and writes output into its
// queue, so reading and writing those cannot fail or stall on their own ("TLS input error",
// "TLS input closed", "TLS plaintext read failed", "TLS output error" and "TLS output stalled"
// have no cause here).
inline constexpr Failure configuration_failed{"TLS configuration failed"};
inline constexpr Failure handshake_incomplete{"TLS handshake incomplete"};
inline constexpr Failure oversized_plaintext{"oversized plaintext"};
inline constexpr Failure output_limit{"TLS output limit"};
inline constexpr Failure session_failed{"TLS session failed"};
inline constexpr Failure oversized_input{"oversized TLS input"};
inline constexpr Failure handshake_too_large{"TLS handshake too large"};
inline constexpr Failure record_rejected{"TLS peer or record rejected"};
inline constexpr Failure peer_closed{"TLS peer closed"};
inline constexpr Failure not_full_mutual_handshake{"expected full mutual TLS 1.3 handshake"};
inline constexpr Failure missing_raw_public_key{"missing authenticated raw public key"};
inline constexpr Failure excess_plaintext{"unauthenticated or excess plaintext"};

// The platform-held key; the engine sees it only as a failed signature.
inline constexpr Failure signing_failed{"platform TLS signing failed"};

} // namespace brimlock_host_tls::failures
