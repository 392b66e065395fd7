/*
 * Runs a GnuTLS session against two byte vectors instead of a socket: pull feeds the library from
 * input_, push appends what it writes to output_. The constructor registers the object itself as
 * both transport pointer and session pointer, which is how the static callbacks get back to it.
 * During a handshake, exchange loops over give_input, step and take_output, carrying bytes to and
 * from a bridge session, while the handshake hook notes retries and key updates as messages pass.
 */
#include "plain_peer.hpp"

#include <gnutls/abstract.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace brimlock_host_tls::testing {

namespace {
// Returning 0 from a verify callback lets the handshake go on, so the peer takes whatever key the
// other side presents.
int accept_anything(gnutls_session_t) {
    return 0;
}
} // namespace

PlainPeer::PlainPeer(bool server, const NativeKey& key, const std::string& priorities,
                     bool request_client_key) {
    gnutls_certificate_allocate_credentials(&credentials_);
    gnutls_pcert_st pcert{};
    auto spki = datum_of(key.spki());
    if (gnutls_pcert_import_rawpk_raw(&pcert, &spki, GNUTLS_X509_FMT_DER, 0, 0) < 0)
        throw std::runtime_error("pcert");
    // The credentials take the key; give them their own copy of it.
    gnutls_privkey_t own = nullptr;
    gnutls_privkey_init(&own);
    gnutls_x509_privkey_t exported = nullptr;
    gnutls_privkey_export_x509(key.handle(), &exported);
    // AUTO_RELEASE hands exported over to own, which frees it when it is itself released; nothing
    // here may free it separately.
    gnutls_privkey_import_x509(own, exported, GNUTLS_PRIVKEY_IMPORT_AUTO_RELEASE);
    if (gnutls_certificate_set_key(credentials_, nullptr, 0, &pcert, 1, own) < 0)
        throw std::runtime_error("set_key");
    gnutls_certificate_set_verify_function(credentials_, accept_anything);

    // Raw public keys are negotiated only with ENABLE_RAWPK. NONBLOCK goes with pull: running out
    // of input surfaces as GNUTLS_E_AGAIN, and the handshake can be resumed later.
    gnutls_init(&session_, (server ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_ENABLE_RAWPK |
                               GNUTLS_NONBLOCK | GNUTLS_NO_TICKETS);
    const char* error = nullptr;
    if (gnutls_priority_set_direct(session_, priorities.c_str(), &error) < 0)
        throw std::runtime_error(std::string("priorities at ") + (error ? error : "?"));
    gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials_);
    // REQUIRE makes the handshake fail when the client presents no key; IGNORE never asks for one.
    if (server)
        gnutls_certificate_server_set_request(session_, request_client_key ? GNUTLS_CERT_REQUIRE
                                                                           : GNUTLS_CERT_IGNORE);
    gnutls_transport_set_ptr(session_, this);
    gnutls_transport_set_pull_function(session_, pull);
    gnutls_transport_set_push_function(session_, push);
    gnutls_session_set_ptr(session_, this);
    gnutls_handshake_set_hook_function(session_, GNUTLS_HANDSHAKE_ANY, GNUTLS_HOOK_POST,
                                       on_handshake_message);
}

int PlainPeer::on_handshake_message(gnutls_session_t session, unsigned type, unsigned,
                                    unsigned incoming, const gnutls_datum_t* message) {
    auto* self = static_cast<PlainPeer*>(gnutls_session_get_ptr(session));
    if (type == GNUTLS_HANDSHAKE_HELLO_RETRY_REQUEST)
        ++self->hello_retries_;
    // A KeyUpdate body is a single byte, the request flag. Those the peer sends itself have
    // incoming == 0 and are not recorded.
    if (type == GNUTLS_HANDSHAKE_KEY_UPDATE && incoming != 0 && message != nullptr &&
        message->size == 1)
        self->key_updates_.push_back(message->data[0]);
    return 0;
}

std::uint64_t PlainPeer::read_sequence() const {
    gnutls_datum_t mac{}, iv{}, key{};
    unsigned char sequence[8] = {};
    // The 1 selects the read direction.
    if (gnutls_record_get_state(session_, 1, &mac, &iv, &key, sequence) < 0)
        throw std::runtime_error("gnutls_record_get_state");
    std::uint64_t n = 0;
    // The counter arrives big-endian: final bytes 1 and 2 after six zeros give (1 << 8) | 2 = 258.
    for (unsigned char byte : sequence)
        n = (n << 8) | byte;
    return n;
}

PlainPeer::~PlainPeer() {
    // The session refers to the credentials without owning them, so it has to go first.
    gnutls_deinit(session_);
    gnutls_certificate_free_credentials(credentials_);
}

ssize_t PlainPeer::pull(gnutls_transport_ptr_t ptr, void* buffer, std::size_t size) {
    auto* self = static_cast<PlainPeer*>(ptr);
    const std::size_t left = self->input_.size() - self->input_pos_;
    if (left == 0) {
        // GnuTLS must see EAGAIN here; a return of 0 would mean that the connection had ended.
        gnutls_transport_set_errno(self->session_, EAGAIN);
        return -1;
    }
    const std::size_t n = std::min(size, left);
    std::memcpy(buffer, self->input_.data() + self->input_pos_, n);
    self->input_pos_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t PlainPeer::push(gnutls_transport_ptr_t ptr, const void* data, std::size_t size) {
    auto* self = static_cast<PlainPeer*>(ptr);
    auto* bytes = static_cast<const std::uint8_t*>(data);
    self->output_.insert(self->output_.end(), bytes, bytes + size);
    return static_cast<ssize_t>(size);
}

int PlainPeer::step() {
    return gnutls_handshake(session_);
}

std::vector<std::uint8_t> PlainPeer::take_output() {
    std::vector<std::uint8_t> out;
    out.swap(output_);
    return out;
}

void PlainPeer::give_input(std::span<const std::uint8_t> bytes) {
    // Drops what pull has already handed out, then restarts the position with it. With 100 bytes
    // held and 60 read, adding 20 leaves 60 bytes, all unread.
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(input_pos_));
    input_pos_ = 0;
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

// Success means only that the bridge reported no failure: an error of the peer's own handshake is
// not returned, and running through all ten rounds also ends in success.
Status PlainPeer::exchange(tls::Session& bridge) {
    bool stopped = false; // done, or given up with its alert queued
    for (int round = 0; round < 10; ++round) {
        auto from_bridge = bridge.outbound();
        if (!from_bridge)
            return from_bridge.failure();
        std::vector<std::uint8_t> copy(from_bridge->begin(), from_bridge->end());
        bridge.output_taken();
        give_input(copy);
        if (!stopped) {
            const int r = step();
            // Both completion (0) and a real error end the stepping; later rounds still move
            // bytes, so a queued alert or last flight gets through.
            stopped = r != GNUTLS_E_AGAIN;
            if (r < 0 && r != GNUTLS_E_AGAIN)
                (void)gnutls_alert_send_appropriate(session_, r); // as gnutls-serv would
        }
        auto to_bridge = take_output();
        // Both directions must be silent in the same round. Output from just one side may still
        // provoke an answer.
        if (to_bridge.empty() && copy.empty())
            return {};
        if (auto taken = bridge.receive(to_bridge); !taken)
            return taken;
    }
    return {};
}

} // namespace brimlock_host_tls::testing
