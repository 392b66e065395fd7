#include "tls/session.hpp"

#include "tls/gnutls_handles.hpp"
#include "tls/peer.hpp"
#include "tls/record_format.hpp"
#include "tls/record_layer.hpp"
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

constexpr Failure configuration_failed{"TLS configuration failed"};
constexpr Failure client_needs_pin{"client requires a server pin"};
constexpr Failure output_limit{"TLS output limit"};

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

std::size_t record_length(std::span<const std::uint8_t> header) {
    return (std::size_t{header[3]} << 8) | header[4];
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

    std::span<const std::uint8_t> window; // what the engine may pull now
    std::vector<std::uint8_t> partial;    // a record still waiting for its end
    OutputQueue output;                   // ciphertext waiting for outbound()
    PlaintextBuffer plaintext;
    std::uint64_t handshake_bytes = 0;
    std::optional<Pin> peer_pin;
    // Application data once authenticated; empty while the engine protects records itself.
    std::optional<RecordLayer> records;
    std::uint64_t records_per_key = RecordLayer::default_records_per_key;

    State(bool is_server, signer::PlatformKey k, std::optional<Pin> pin)
        : server(is_server), key(std::move(k)), peer(pin) {}
    ~State() {
        // The engine first: it refers to the credentials, whose key refers to this state.
        engine.reset();
        credentials.reset();
        gnutls_memset(partial.data(), 0, partial.size());
    }

    Status process_record(std::span<const std::uint8_t> record);
    Status finish_handshake();
    Status deliver_application_data();
    Status engine_takes_record(std::span<const std::uint8_t> record);
    void take_over_records();
    Status update_write_key();
    Status check_output() const {
        if (output.size() > max_pending_output)
            return output_limit;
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
            auto* bytes = static_cast<const std::uint8_t*>(iov[i].iov_base);
            state->output.insert(state->output.end(), bytes, bytes + iov[i].iov_len);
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
        return client_needs_pin;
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
bool Session::seals_records_itself() const {
    return state_->records.has_value();
}
void Session::limit_records_per_key(std::uint64_t n) {
    state_->records_per_key = n;
    if (state_->records)
        state_->records->set_records_per_key(n);
}

Status Session::send(std::span<const std::uint8_t> data) {
    SpanSource source(data);
    return send(source);
}

Status Session::send(ByteSource& data) {
    State& s = *state_;
    if (!s.peer_pin)
        return Failure("TLS handshake incomplete");
    if (data.size() > max_send)
        return Failure("oversized plaintext");
    while (data.size() > 0) {
        const std::size_t chunk = std::min(data.size(), max_record_plaintext);
        // Refuse before encrypting what the output queue could not hold.
        if (s.output.size() + chunk + record_overhead > max_pending_output)
            return output_limit;
        if (s.records && s.records->write_key_used_up()) {
            if (auto updated = s.update_write_key(); !updated)
                return updated;
        }
        auto piece = data.peek(chunk);
        if (!piece)
            return piece.failure();
        if (s.records) {
            if (auto sealed = s.records->seal(*piece, s.output); !sealed)
                return sealed;
            data.consume(chunk);
            continue;
        }
        const ssize_t sent = gnutls_record_send(s.engine.get(), piece->data(), chunk);
        if (sent == GNUTLS_E_AGAIN)
            return output_limit;
        if (sent <= 0)
            return Failure("TLS session failed");
        data.consume(static_cast<std::size_t>(sent));
    }
    return s.check_output();
}

Status Session::receive(std::span<const std::uint8_t> data) {
    SpanSource source(data);
    return receive(source);
}

Status Session::receive(ByteSource& data) {
    State& s = *state_;
    if (data.size() > max_receive)
        return Failure("oversized TLS input");
    while (data.size() > 0) {
        std::span<const std::uint8_t> record;
        std::size_t taken = 0;
        bool oversized = false;
        std::size_t whole = 0; // the length of a record that starts here, if all of it is here
        if (s.partial.empty() && data.size() >= record_header_size) {
            auto header = data.peek(record_header_size);
            if (!header)
                return header.failure();
            if (data.size() >= record_header_size + record_length(*header))
                whole = record_header_size + record_length(*header);
        }
        if (whole > 0) {
            // The common case: a whole record in one piece, no copy into partial.
            taken = whole;
            oversized = taken > record_header_size + max_record_body;
            if (!oversized) {
                auto piece = data.peek(taken);
                if (!piece)
                    return piece.failure();
                record = *piece;
            }
        } else {
            // Collect the header, then the body, of a record split across calls.
            std::size_t wanted = record_header_size;
            if (s.partial.size() >= record_header_size)
                wanted += record_length(s.partial);
            else if (s.partial.size() + data.size() >= record_header_size) {
                auto rest = data.peek(record_header_size - s.partial.size());
                if (!rest)
                    return rest.failure();
                std::vector<std::uint8_t> header(s.partial);
                header.insert(header.end(), rest->begin(), rest->end());
                wanted += record_length(header);
            }
            if (wanted > record_header_size + max_record_body)
                return record_rejected; // before buffering any of it
            taken = std::min(data.size(), wanted - s.partial.size());
            auto piece = data.peek(taken);
            if (!piece)
                return piece.failure();
            s.partial.insert(s.partial.end(), piece->begin(), piece->end());
            data.consume(taken);
            if (s.partial.size() == wanted)
                record = s.partial;
        }
        if (!s.peer_pin) {
            s.handshake_bytes += taken;
            if (s.handshake_bytes > max_handshake_input)
                return Failure("TLS handshake too large");
        }
        if (record.empty() && !oversized)
            break; // the rest of this record comes with the next call
        if (oversized)
            return record_rejected;
        auto processed = s.process_record(record);
        if (whole > 0)
            data.consume(taken);
        if (!s.partial.empty()) {
            gnutls_memset(s.partial.data(), 0, s.partial.size());
            s.partial.clear();
        }
        if (!processed)
            return processed;
    }
    return {};
}

// Hands one whole record to the engine. Fails with the session's message for whatever the
// engine refused.
Status Session::State::process_record(std::span<const std::uint8_t> record) {
    if (records) {
        auto opened = records->open(record, plaintext);
        if (!opened)
            return opened.failure();
        if (*opened == RecordLayer::Opened::application_data)
            return {};
        return engine_takes_record(record);
    }
    window = record;
    if (!handshake_done) {
        const int r = gnutls_handshake(engine.get());
        if (r == GNUTLS_E_AGAIN) {
            window = {};
            return check_output();
        }
        if (r != 0) {
            window = {};
            return record_rejected;
        }
        handshake_done = true;
        if (auto output_ok = check_output(); !output_ok)
            return output_ok;
        if (auto gate = finish_handshake(); !gate)
            return gate;
    }
    auto delivered = deliver_application_data();
    window = {};
    if (!delivered)
        return delivered;
    if (peer_pin)
        take_over_records();
    return check_output();
}

// An alert, a KeyUpdate or a ticket after the handshake: the engine processes it with the
// sequence numbers reached here, then the (possibly new) keys are taken over again.
Status Session::State::engine_takes_record(std::span<const std::uint8_t> record) {
    if (auto back = records->hand_back(engine.get()); !back)
        return back;
    records.reset();
    window = record;
    auto delivered = deliver_application_data();
    window = {};
    if (!delivered)
        return delivered;
    take_over_records();
    return check_output();
}

// Should the engine ever refuse to hand over its keys, it simply keeps protecting records.
void Session::State::take_over_records() {
    records = RecordLayer::take_over(engine.get());
    if (records)
        records->set_records_per_key(records_per_key);
}

// The engine sends the KeyUpdate and moves to the next write key.
Status Session::State::update_write_key() {
    if (auto back = records->hand_back(engine.get()); !back)
        return back;
    records.reset();
    if (gnutls_session_key_update(engine.get(), 0) < 0)
        return Failure("TLS session failed");
    take_over_records();
    return check_output();
}

// The authentication gate: a full TLS 1.3 handshake in which the local key signed and the peer
// presented exactly one raw public key, the one Peer admitted.
Status Session::State::finish_handshake() {
    transcript.clear();
    if (gnutls_protocol_get_version(engine.get()) != GNUTLS_TLS1_3 ||
        gnutls_session_is_resumed(engine.get()) != 0 || !*key.signed_flag())
        return Failure("expected full mutual TLS 1.3 handshake");
    unsigned count = 0;
    const gnutls_datum_t* presented = gnutls_certificate_get_peers(engine.get(), &count);
    if (gnutls_certificate_type_get2(engine.get(), GNUTLS_CTYPE_PEERS) != GNUTLS_CRT_RAWPK ||
        presented == nullptr || count != 1)
        return Failure("missing authenticated raw public key");
    std::span<const std::uint8_t> credential(presented[0].data, presented[0].size);
    // The verify hook already admitted this key; checking again costs little and keeps the gate
    // independent of when the engine runs its hook.
    if (peer.identity(credential, 0) != Peer::Verdict::accept)
        return record_rejected;
    peer_pin = pin_of(credential);
    return {};
}

// Decrypts what the window holds into the plaintext buffer, checking each record's size first.
Status Session::State::deliver_application_data() {
    for (;;) {
        gnutls_packet_t packet = nullptr;
        const ssize_t r = gnutls_record_recv_packet(engine.get(), &packet);
        if (r == GNUTLS_E_AGAIN)
            return {};
        if (r == 0)
            return Failure("TLS peer closed");
        if (r < 0)
            return record_rejected;
        gnutls_datum_t data{};
        gnutls_packet_get(packet, &data, nullptr);
        auto room =
            peer_pin
                ? plaintext.append(data.size)
                : Result<std::span<std::uint8_t>>(Failure("unauthenticated or excess plaintext"));
        if (room)
            std::memcpy(room->data(), data.data, data.size);
        gnutls_packet_deinit(packet);
        if (!room)
            return room.failure();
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
