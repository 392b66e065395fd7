// The TLS 1.3 record format (RFC 8446 section 5), as the session frames incoming records and
// sizes outgoing ones.
#pragma once

#include "base/limits.hpp"

#include <cstddef>

namespace brimlock_host_tls::tls {

inline constexpr std::size_t record_header_size = 5;
// Content of one record, and the most its ciphertext may add to it.
inline constexpr std::size_t max_record_plaintext = 16384;
inline constexpr std::size_t max_record_body = max_record_plaintext + 256;
inline constexpr std::size_t max_record_size = record_header_size + max_record_body;
// The AEAD tag of all three suites.
inline constexpr std::size_t record_tag_size = 16;
// Header, inner content type and tag of a record sent without padding.
inline constexpr std::size_t record_overhead = record_header_size + 1 + record_tag_size;

// A full send leaves in full records, and even at the most that each record may add its
// ciphertext fits in one receive and in the pending output.
inline constexpr std::size_t records_of_full_send =
    (limits::max_send + max_record_plaintext - 1) / max_record_plaintext;
static_assert(records_of_full_send * (max_record_size - max_record_plaintext) <=
              limits::ciphertext_allowance);

} // namespace brimlock_host_tls::tls
