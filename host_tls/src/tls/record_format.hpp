// The TLS 1.3 record format (RFC 8446 section 5), as the session frames incoming records and
// sizes outgoing ones.
#pragma once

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

} // namespace brimlock_host_tls::tls
