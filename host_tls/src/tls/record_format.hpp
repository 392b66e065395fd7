// The TLS 1.3 record format (RFC 8446 section 5), as the session frames incoming records and the
// record layer protects application data.
#pragma once

#include "failure.hpp"

#include <cstddef>

namespace brimlock_host_tls::tls {

inline constexpr std::size_t record_header_size = 5;
// Content of one record, and the most its ciphertext may add to it.
inline constexpr std::size_t max_record_plaintext = 16384;
inline constexpr std::size_t max_record_body = max_record_plaintext + 256;
// The AEAD tag of all three suites.
inline constexpr std::size_t record_tag_size = 16;
// Header, inner content type and tag of a record sent without padding.
inline constexpr std::size_t record_overhead = record_header_size + 1 + record_tag_size;

inline constexpr Failure record_rejected{"TLS peer or record rejected"};

} // namespace brimlock_host_tls::tls
