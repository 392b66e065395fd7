#include "tls/session.hpp"

#include "base/failure_messages.hpp"
#include "base/gnutls_handles.hpp"
#include "tls/output_queue.hpp"
#include "tls/peer.hpp"
#include "tls/record_format.hpp"
#include "tls/record_framer.hpp"
#include "tls/transcript.hpp"

#include <gnutls/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace brimlock_host_tls::tls {

namespace {

constexpr char priorities[] =
    "NONE:+VERS-TLS1.3:+AES-256-GCM:+AES-128-GCM:+CHACHA20-POLY1305:+AEAD:"
    "+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:+SIGN-ECDSA-SECP256R1-SHA256:"
    "+CTYPE-CLI-RAWPK:+CTYPE-SRV-RAWPK:+ECDHE-ECDSA:+COMP-NULL";

using failures::configuration_failed;

// The one priority set, parsed once and shared read-only by every session of the process.
gnutls_priority_t shared_priorities() {
    static gnutls_priority_t cache = [] {
        gnutls_priority_t p = nullptr;
        if (gnutls_priority_init2(&p, priorities, nullptr, 0) < 0)
            return gnutls_priority_t{nullptr};
        return p;
    }();
    return cache;
}

} // namespace

struct Session::State {
    bool server = false;
    signer::PlatformKey key;
    Peer peer;
    UniqueCredentials credentials;
    UniqueGnutlsSession engine;
    Transcript transcript;
    bool handshake_done = false;

    RecordFramer framer;
    std::span<const std::uint8_t> window; // the one record the engine may pull now
    OutputQueue output;                   // ciphertext waiting for outbound()
    PlaintextBuffer plaintext;
    std::uint64_t handshake_bytes = 0;
    std::optional<Pin> peer_pin;
    // Application data records sent under the current write key, and how many one key may
    // protect before the session moves to the next.
    std::uint64_t records_under_write_key = 0;
    std::uint64_t records_per_key = limits::records_per_write_key;

    State(bool is_server, signer::PlatformKey k, std::optional<Pin> pin)
        : server(is_server), key(std::move(k)), peer(pin) {}
    ~State() {
        // The engine first: it refers to the credentials, whose key refers to this state.
        engine.reset();
        credentials.reset();
    }

    Status count_input(std::size_t taken);
    Status process_record(std::span<const std::uint8_t> record);
    Status finish_handshake();
    Status deliver_application_data();
    Status renew_used_up_write_key();
    Status check_output() const {
        if (output.size() > limits::max_pending_output)
            return failures::output_limit;
        return {};
    }
};

namespace {

// Transport: the engine reads only the current window and writes into the output queue.
ssize_t pull_window(gnutls_transport_ptr_t ptr, void* buffer, std::size_t size) {
    auto* state = static_cast<Session::State*>(ptr);
    if (state->window.empty()) {
        gnutls_transport_set_errno(state->engine.get(), EAGAIN);
        return -1;
    }
    const std::size_t n = std::min(size, state->window.size());
    std::memcpy(buffer, state->window.data(), n);
    state->window = state->window.subspan(n);
    return static_cast<ssize_t>(n);
}

ssize_t push_output(gnutls_transport_ptr_t ptr, const giovec_t* iov, int count) {
    auto* state = static_cast<Session::State*>(ptr);
    std::size_t total = 0;
    try {
        for (int i = 0; i < count; ++i) {
            append(state->output,
                   {static_cast<const std::uint8_t*>(iov[i].iov_base), iov[i].iov_len});
            total += iov[i].iov_len;
        }
    } catch (...) { // nothing may unwind through GnuTLS
        gnutls_transport_set_errno(state->engine.get(), ENOMEM);
        return -1;
    }
    return static_cast<ssize_t>(total);
}

// Incoming messages are taken before GnuTLS parses them: after parsing, a received
// HelloRetryRequest is reported cut short, and a ClientHello that provokes one not at all.
// Outgoing messages are taken once built.
int record_handshake_message(gnutls_session_t engine, unsigned type, unsigned when,
                             unsigned incoming, const gnutls_datum_t* message) {
    auto* state = static_cast<Session::State*>(gnutls_session_get_ptr(engine));
    if (state->handshake_done || message == nullptr)
        return 0;
    if ((incoming != 0) != (when == GNUTLS_HOOK_PRE))
        return 0;
    try {
        state->transcript.add(type, {message->data, message->size});
    } catch (...) { // nothing may unwind through GnuTLS
        return GNUTLS_E_MEMORY_ERROR;
    }
    return 0;
}

int verify_peer(gnutls_session_t engine) {
    auto* state = static_cast<Session::State*>(gnutls_session_get_ptr(engine));
    return state->peer.verify(engine, state->server);
}

// The external key's hooks. GnuTLS asks for a signature over a SHA-256 digest; the host signs
// the content itself, rebuilt from the transcript, and only if it has exactly that digest.
int sign_hash(gnutls_privkey_t, gnutls_sign_algorithm_t algorithm, void* userdata,
              unsigned /*flags*/, const gnutls_datum_t* digest, gnutls_datum_t* signature) {
    auto* state = static_cast<Session::State*>(userdata);
    if (algorithm != GNUTLS_SIGN_ECDSA_SECP256R1_SHA256 || digest == nullptr)
        return GNUTLS_E_PK_SIGN_FAILED;
    try {
        auto content = state->transcript.certificate_verify_content(
            state->server, gnutls_prf_hash_get(state->engine.get()));
        if (!content)
            return GNUTLS_E_PK_SIGN_FAILED;
        Pin expected{};
        if (digest->size != expected.size())
            return GNUTLS_E_PK_SIGN_FAILED;
        gnutls_hash_fast(GNUTLS_DIG_SHA256, content->data(), content->size(), expected.data());
        Pin asked{};
        std::memcpy(asked.data(), digest->data, asked.size());
        if (!pins_equal(expected, asked))
            return GNUTLS_E_PK_SIGN_FAILED;
        auto made = state->key.sign(*content);
        if (!made)
            return GNUTLS_E_PK_SIGN_FAILED;
        signature->data = static_cast<unsigned char*>(gnutls_malloc(made->size()));
        if (signature->data == nullptr)
            return GNUTLS_E_MEMORY_ERROR;
        std::memcpy(signature->data, made->data(), made->size());
        signature->size = static_cast<unsigned>(made->size());
        return 0;
    } catch (...) { // nothing may unwind through GnuTLS
        return GNUTLS_E_MEMORY_ERROR;
    }
}

int key_info(gnutls_privkey_t, unsigned flags, void*) {
    if (flags & GNUTLS_PRIVKEY_INFO_PK_ALGO)
        return GNUTLS_PK_ECDSA;
    if (flags & GNUTLS_PRIVKEY_INFO_PK_ALGO_BITS)
        return 256;
    if (flags & GNUTLS_PRIVKEY_INFO_HAVE_SIGN_ALGO)
        return GNUTLS_FLAGS_TO_SIGN_ALGO(flags) == GNUTLS_SIGN_ECDSA_SECP256R1_SHA256 ? 1 : 0;
    if (flags & GNUTLS_PRIVKEY_INFO_SIGN_ALGO)
        return GNUTLS_SIGN_ECDSA_SECP256R1_SHA256;
    return -1;
}

// The credentials: the local key as the single raw public key, signed for by the host.
Status build_credentials(Session::State& state, std::span<const std::uint8_t> local_spki) {
    gnutls_certificate_credentials_t raw = nullptr;
    if (gnutls_certificate_allocate_credentials(&raw) < 0)
        return configuration_failed;
    state.credentials.reset(raw);
    // Otherwise GnuTLS signs a test message through the host's signer right here.
    gnutls_certificate_set_flags(raw, GNUTLS_CERTIFICATE_SKIP_KEY_CERT_MATCH);

    gnutls_privkey_t key_raw = nullptr;
    if (gnutls_privkey_init(&key_raw) < 0)
        return configuration_failed;
    UniquePrivkey key(key_raw);
    if (gnutls_privkey_import_ext4(key.get(), &state, nullptr, sign_hash, nullptr, nullptr,
                                   key_info, 0) < 0)
        return configuration_failed;
    gnutls_pcert_st pcert{};
    auto spki = datum_of(local_spki);
    if (gnutls_pcert_import_rawpk_raw(&pcert, &spki, GNUTLS_X509_FMT_DER, 0, 0) < 0)
        return configuration_failed;
    if (gnutls_certificate_set_key(raw, nullptr, 0, &pcert, 1, key.get()) < 0) {
        gnutls_pcert_deinit(&pcert);
        return configuration_failed;
    }
    (void)key.release(); // the credentials own the key and the certificate now
    gnutls_certificate_set_verify_function(raw, verify_peer);
    return {};
}

Status build_engine(Session::State& state) {
    const unsigned flags = (state.server ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_ENABLE_RAWPK |
                           GNUTLS_NO_TICKETS | GNUTLS_NONBLOCK;
    gnutls_session_t raw = nullptr;
    if (gnutls_init(&raw, flags) < 0)
        return configuration_failed;
    state.engine.reset(raw);
    gnutls_priority_t shared = shared_priorities();
    if (shared == nullptr || gnutls_priority_set(raw, shared) < 0)
        return configuration_failed;
    if (gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, state.credentials.get()) < 0)
        return configuration_failed;
    if (state.server)
        gnutls_certificate_server_set_request(raw, GNUTLS_CERT_REQUIRE);
    // The host decides how long a peer may take; the bridge has no clock.
    gnutls_handshake_set_timeout(raw, 0);
    gnutls_session_set_ptr(raw, &state);
    gnutls_transport_set_ptr(raw, &state);
    gnutls_transport_set_pull_function(raw, pull_window);
    gnutls_transport_set_vec_push_function(raw, push_output);
    gnutls_handshake_set_hook_function(raw, GNUTLS_HANDSHAKE_ANY, GNUTLS_HOOK_BOTH,
                                       record_handshake_message);
    return {};
}

} // namespace

Result<Session> Session::create(bool server, std::span<const std::uint8_t> local_spki,
                                signer::PlatformKey key, std::optional<Pin> pin) {
    if (!server && !pin)
        return failures::client_needs_pin;
    auto state = std::make_unique<State>(server, std::move(key), pin);
    if (auto built = build_credentials(*state, local_spki); !built)
        return built.failure();
    if (auto built = build_engine(*state); !built)
        return built.failure();
    if (!server) {
        // Queues the ClientHello; the engine then waits for the server.
        if (gnutls_handshake(state->engine.get()) != GNUTLS_E_AGAIN)
            return configuration_failed;
    }
    return Session(std::move(state));
}

Session::Session(std::unique_ptr<State> state) : state_(std::move(state)) {}
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

PlaintextBuffer& Session::plaintext() {
    return state_->plaintext;
}
const std::optional<Pin>& Session::peer_pin() const {
    return state_->peer_pin;
}
std::uint64_t Session::handshake_bytes() const {
    return state_->handshake_bytes;
}
void Session::limit_records_per_key(std::uint64_t n) {
    state_->records_per_key = n;
}

Status Session::send(std::span<const std::uint8_t> data) {
    SpanSource source(data);
    return send(source);
}

Status Session::send(ByteSource& data) {
    State& s = *state_;
    if (!s.peer_pin)
        return failures::handshake_incomplete;
    if (data.size() > limits::max_send)
        return failures::oversized_plaintext;
    while (data.size() > 0) {
        const std::size_t chunk = std::min(data.size(), max_record_plaintext);
        // Refuse before encrypting what the output queue could not hold.
        if (s.output.size() + chunk + record_overhead > limits::max_pending_output)
            return failures::output_limit;
        if (auto renewed = s.renew_used_up_write_key(); !renewed)
            return renewed;
        auto piece = data.peek(chunk);
        if (!piece)
            return piece.failure();
        // A KeyUpdate the peer asked for goes out first, from inside this call.
        const ssize_t sent = gnutls_record_send(s.engine.get(), piece->data(), chunk);
        if (sent == GNUTLS_E_AGAIN)
            return failures::output_limit;
        if (sent <= 0)
            return failures::session_failed;
        ++s.records_under_write_key;
        data.consume(static_cast<std::size_t>(sent));
    }
    return s.check_output();
}

// RFC 8446 section 5.5 bounds the records one key may protect. The engine sends the KeyUpdate,
// under the old key, and moves to the next one.
Status Session::State::renew_used_up_write_key() {
    if (records_under_write_key < records_per_key)
        return {};
    if (gnutls_session_key_update(engine.get(), 0) < 0)
        return failures::session_failed;
    records_under_write_key = 0;
    return {};
}

Status Session::receive(std::span<const std::uint8_t> data) {
    SpanSource source(data);
    return receive(source);
}

Status Session::receive(ByteSource& data) {
    State& s = *state_;
    if (data.size() > limits::max_receive)
        return failures::oversized_input;
    while (data.size() > 0) {
        auto frame = s.framer.frame(data);
        if (!frame)
            return frame.failure();
        if (frame->kind == RecordFramer::Frame::Kind::too_long)
            return failures::record_rejected;
        if (auto counted = s.count_input(frame->used); !counted)
            return counted;
        if (frame->kind == RecordFramer::Frame::Kind::need_more) {
            data.consume(frame->used);
            return {};
        }
        auto processed = s.process_record(frame->record);
        data.consume(frame->used);
        s.framer.release();
        if (!processed)
            return processed;
    }
    return {};
}

// Until authenticated, the peer may send only so much.
Status Session::State::count_input(std::size_t taken) {
    if (peer_pin)
        return {};
    handshake_bytes += taken;
    if (handshake_bytes > limits::max_handshake_input)
        return failures::handshake_too_large;
    return {};
}

// Hands one whole record to the engine. Fails with the session's message for whatever the
// engine refused.
Status Session::State::process_record(std::span<const std::uint8_t> record) {
    window = record;
    struct CloseWindow {
        std::span<const std::uint8_t>& window;
        ~CloseWindow() { window = {}; }
    } close{window};
    if (!handshake_done) {
        const int r = gnutls_handshake(engine.get());
        if (r == GNUTLS_E_AGAIN)
            return check_output();
        if (r != 0)
            return failures::record_rejected;
        handshake_done = true;
        if (auto output_ok = check_output(); !output_ok)
            return output_ok;
        if (auto gate = finish_handshake(); !gate)
            return gate;
    }
    if (auto delivered = deliver_application_data(); !delivered)
        return delivered;
    return check_output();
}

// The authentication gate: a full TLS 1.3 handshake in which the local key signed and the peer
// presented exactly one raw public key, the one Peer admitted.
Status Session::State::finish_handshake() {
    transcript.clear();
    if (gnutls_protocol_get_version(engine.get()) != GNUTLS_TLS1_3 ||
        gnutls_session_is_resumed(engine.get()) != 0 || !*key.signed_flag())
        return failures::not_full_mutual_handshake;
    unsigned count = 0;
    const gnutls_datum_t* presented = gnutls_certificate_get_peers(engine.get(), &count);
    if (gnutls_certificate_type_get2(engine.get(), GNUTLS_CTYPE_PEERS) != GNUTLS_CRT_RAWPK ||
        presented == nullptr || count != 1)
        return failures::missing_raw_public_key;
    std::span<const std::uint8_t> credential(presented[0].data, presented[0].size);
    // The verify hook already admitted this key; checking again costs little and keeps the gate
    // independent of when the engine runs its hook.
    if (peer.identity(credential, 0) != Peer::Verdict::accept)
        return failures::record_rejected;
    peer_pin = pin_of(credential);
    return {};
}

// Takes what the engine decrypted from the window into the plaintext buffer, checking each
// record's size first. An alert, a KeyUpdate or a ticket leaves nothing to take.
Status Session::State::deliver_application_data() {
    for (;;) {
        gnutls_packet_t raw = nullptr;
        const ssize_t r = gnutls_record_recv_packet(engine.get(), &raw);
        if (r == GNUTLS_E_AGAIN)
            return {};
        if (r == 0)
            return failures::peer_closed;
        if (r < 0)
            return failures::record_rejected;
        DecryptedPacket packet(raw);
        if (!peer_pin)
            return failures::excess_plaintext;
        auto room = plaintext.append(packet.bytes().size());
        if (!room)
            return room.failure();
        std::memcpy(room->data(), packet.bytes().data(), packet.bytes().size());
        // A record is one packet: once the window is read, asking again would only hear "again".
        if (window.empty())
            return {};
    }
}

Result<std::span<const std::uint8_t>> Session::outbound() {
    // GnuTLS writes every record as it makes it, so nothing is left to process here.
    State& s = *state_;
    if (auto ok = s.check_output(); !ok)
        return ok.failure();
    return std::span<const std::uint8_t>(s.output);
}

void Session::output_taken() {
    state_->output.clear();
}

} // namespace brimlock_host_tls::tls
