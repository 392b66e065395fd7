/*
 * Keeps the handshake messages as one run of wire-format bytes and rebuilds from them the content
 * a CertificateVerify signature covers. Messages must be added in handshake order, because the
 * hash runs over the buffer as it stands. Building the content changes nothing in the buffer, but
 * it has to happen before the buffer is cleared.
 */
#include "tls/transcript.hpp"
#include "base/failure_messages.hpp"

#include <gnutls/crypto.h>

#include <algorithm>
#include <string_view>

namespace brimlock_host_tls::tls {

namespace {

constexpr std::uint8_t server_hello_type = 2;
constexpr std::uint8_t message_hash_type = 254;
constexpr std::string_view server_context = "TLS 1.3, server CertificateVerify";
constexpr std::string_view client_context = "TLS 1.3, client CertificateVerify";

// The length goes out as three bytes, high byte first: 300 becomes 00 01 2c. Bits above the low 24
// are dropped.
void append_header(std::vector<std::uint8_t>& out, std::uint8_t type, std::size_t length) {
    out.push_back(type);
    out.push_back(static_cast<std::uint8_t>(length >> 16));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
}

// Feeds bytes to a running hash; false if GnuTLS refuses.
bool hash_bytes(gnutls_hash_hd_t h, std::span<const std::uint8_t> bytes) {
    return bytes.empty() || gnutls_hash(h, bytes.data(), bytes.size()) == 0;
}

} // namespace

void Transcript::add(unsigned gnutls_type, std::span<const std::uint8_t> body) {
    std::uint8_t wire_type = 0;
    if (gnutls_type == GNUTLS_HANDSHAKE_HELLO_RETRY_REQUEST) {
        // Everything so far is the first ClientHello; it is hashed as message_hash later.
        first_hello_size_ = messages_.size();
        // On the wire a HelloRetryRequest carries the ServerHello type, so the pseudo type must
        // not reach the hash.
        wire_type = server_hello_type;
    } else if (gnutls_type <= 0xff && gnutls_type != GNUTLS_HANDSHAKE_CHANGE_CIPHER_SPEC) {
        wire_type = static_cast<std::uint8_t>(gnutls_type);
    } else {
        return; // pseudo types that are not handshake messages on the wire
    }
    append_header(messages_, wire_type, body.size());
    messages_.insert(messages_.end(), body.begin(), body.end());
}

Result<std::vector<std::uint8_t>>
Transcript::certificate_verify_content(bool server, gnutls_digest_algorithm_t hash) const {
    const std::size_t hash_size = gnutls_hash_get_len(hash);
    if (hash != GNUTLS_DIG_SHA256 && hash != GNUTLS_DIG_SHA384)
        return failures::signing_failed;
    gnutls_hash_hd_t h = nullptr;
    if (gnutls_hash_init(&h, hash) < 0)
        return failures::signing_failed;
    std::span<const std::uint8_t> all(messages_);
    bool fed = true;
    if (first_hello_size_ > 0) {
        // RFC 8446 4.4.1: the first ClientHello is replaced by message_hash(Hash(ClientHello1)).
        std::vector<std::uint8_t> synthetic;
        append_header(synthetic, message_hash_type, hash_size);
        synthetic.resize(synthetic.size() + hash_size);
        // The digest lands after the 4-byte header; with SHA-256 the synthetic message is 36
        // bytes.
        gnutls_hash_fast(hash, all.data(), first_hello_size_, synthetic.data() + 4);
        fed = hash_bytes(h, synthetic) && hash_bytes(h, all.subspan(first_hello_size_));
    } else {
        fed = hash_bytes(h, all);
    }
    std::vector<std::uint8_t> content(64, 0x20);
    const std::string_view context = server ? server_context : client_context;
    content.insert(content.end(), context.begin(), context.end());
    content.push_back(0x00);
    // With SHA-256 the digest starts at 64 + 33 + 1 = 98 and the content is 130 bytes long.
    const std::size_t digest_at = content.size();
    content.resize(digest_at + hash_size);
    // This writes the digest and also frees the handle, so it runs before fed is checked;
    // returning earlier would leak the handle.
    gnutls_hash_deinit(h, content.data() + digest_at);
    if (!fed)
        return failures::signing_failed;
    return content;
}

void Transcript::clear() {
    messages_.clear();
    messages_.shrink_to_fit();
    // A stale size would make the next hash reach past the emptied buffer.
    first_hello_size_ = 0;
}

} // namespace brimlock_host_tls::tls
