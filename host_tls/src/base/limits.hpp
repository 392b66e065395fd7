// Every limit the bridge sets, each with its reason. Sizes that a format fixes stay with the
// format: the public key and the pin in public_key.hpp, TLS records in tls/record_format.hpp.
// The host-side class gives the two a host works with as NativeHostTls.MAX_SEND and
// NativeHostTls.MAX_RECEIVE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace brimlock_host_tls::limits {

inline constexpr std::size_t kib = 1024;
inline constexpr std::size_t mib = 1024 * kib;

// Application data: the most one send takes, and the most decrypted data a session holds for
// the host, so one plaintext call always returns all of it. Large enough that a host moves data
// in few calls, small enough to bound what a session holds.
inline constexpr std::size_t max_send = 1 * mib;
inline constexpr std::size_t max_buffered_plaintext = max_send;

// Ciphertext: the most one receive takes, and the most that waits for outbound; the same, so
// that whatever one side's outbound returns fits one receive of the other. A full send's records
// with room beside them for what TLS adds around the data and for the handshake and key-update
// messages that travel with it (tls/record_format.hpp checks that a full send fits).
inline constexpr std::size_t ciphertext_allowance = 64 * kib;
inline constexpr std::size_t max_receive = max_send + ciphertext_allowance;
inline constexpr std::size_t max_pending_output = max_send + ciphertext_allowance;

// All a peer may send before it is authenticated. A handshake takes a few KiB; the bound keeps a
// peer nobody has checked yet from making a session parse or hold more.
inline constexpr std::size_t max_handshake_input = 64 * kib;

// RFC 8446 section 5.5 allows 2^24.5 full records per AES-GCM key; a session moves to its next
// write key well short of that.
inline constexpr std::uint64_t records_per_write_key = std::uint64_t{1} << 24;

// Sessions registered at a time, failed ones included: each may hold the buffers above.
inline constexpr std::size_t max_sessions = 32;
// Handles are Java longs issued 1, 2, 3 ...: the last is the largest positive long.
inline constexpr std::uint64_t last_handle = std::numeric_limits<std::int64_t>::max();

// What the host's signer is asked to sign. A TLS 1.3 CertificateVerify content is 64 spaces, a
// 33-byte context string, a zero byte and a transcript hash of at most 48 bytes: 146 bytes.
inline constexpr std::size_t max_message_to_sign = 256;
// What the host's signer may return: a DER ECDSA P-256 signature, a SEQUENCE (2-byte header) of
// two INTEGERs (2-byte header each) of at most 33 bytes (32 and a leading zero).
inline constexpr std::size_t max_signature_size = 2 + 2 * (2 + 33);

} // namespace brimlock_host_tls::limits
