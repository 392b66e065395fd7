// Reference for the TLS bridge benchmark: a plain GnuTLS client and server in one thread, each
// with an in-memory software P-256 key, shuttling records through in-memory pipes. Same
// configuration as the bridge (TLS 1.3, raw public keys both ways, mutual authentication,
// pinned peer), without JNI and without a host-held key.
//
//   host_tls_plain_gnutls_bench [seconds per figure]
// prints "bulk_mib_per_s <x>" and "handshakes_per_s <y>".
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* priority_string =
    "NONE:+VERS-TLS1.3:+AES-256-GCM:+AES-128-GCM:+CHACHA20-POLY1305:+AEAD:+GROUP-X25519:"
    "+GROUP-SECP256R1:+GROUP-SECP384R1:+SIGN-ECDSA-SECP256R1-SHA256:+CTYPE-CLI-RAWPK:"
    "+CTYPE-SRV-RAWPK:+ECDHE-ECDSA:+COMP-NULL";
constexpr size_t bulk_write = 1u << 20;
using Pin = std::array<unsigned char, 32>;

[[noreturn]] void die(const char* what, int rc) {
    std::fprintf(stderr, "plain GnuTLS bench: %s: %s\n", what, gnutls_strerror(rc));
    std::exit(1);
}

void check(int rc, const char* what) {
    if (rc < 0)
        die(what, rc);
}

struct PrivkeyDeleter {
    void operator()(gnutls_privkey_t key) const { gnutls_privkey_deinit(key); }
};
struct PubkeyDeleter {
    void operator()(gnutls_pubkey_t key) const { gnutls_pubkey_deinit(key); }
};
struct CredentialsDeleter {
    void operator()(gnutls_certificate_credentials_t cred) const {
        gnutls_certificate_free_credentials(cred);
    }
};
struct PriorityDeleter {
    void operator()(gnutls_priority_t prio) const { gnutls_priority_deinit(prio); }
};
struct SessionDeleter {
    void operator()(gnutls_session_t session) const { gnutls_deinit(session); }
};
using UniquePrivkey = std::unique_ptr<std::remove_pointer_t<gnutls_privkey_t>, PrivkeyDeleter>;
using UniquePubkey = std::unique_ptr<std::remove_pointer_t<gnutls_pubkey_t>, PubkeyDeleter>;
using UniqueCredentials =
    std::unique_ptr<std::remove_pointer_t<gnutls_certificate_credentials_t>, CredentialsDeleter>;
using UniquePriority = std::unique_ptr<std::remove_pointer_t<gnutls_priority_t>, PriorityDeleter>;
using UniqueSession = std::unique_ptr<std::remove_pointer_t<gnutls_session_t>, SessionDeleter>;

// One direction of the in-memory connection; read bytes are dropped once the pipe drains.
struct Pipe {
    std::vector<unsigned char> bytes;
    size_t read_pos = 0;
};

struct Endpoint {
    Pipe* inbound = nullptr;
    Pipe* outbound = nullptr;
    Pin expected_pin{};
};

ssize_t push_bytes(gnutls_transport_ptr_t ptr, const void* data, size_t size) {
    auto* endpoint = static_cast<Endpoint*>(ptr);
    auto* begin = static_cast<const unsigned char*>(data);
    endpoint->outbound->bytes.insert(endpoint->outbound->bytes.end(), begin, begin + size);
    return static_cast<ssize_t>(size);
}

ssize_t pull_bytes(gnutls_transport_ptr_t ptr, void* data, size_t size) {
    auto* endpoint = static_cast<Endpoint*>(ptr);
    Pipe& pipe = *endpoint->inbound;
    size_t available = pipe.bytes.size() - pipe.read_pos;
    if (available == 0) {
        errno = EAGAIN;
        return -1;
    }
    size_t n = std::min(size, available);
    std::memcpy(data, pipe.bytes.data() + pipe.read_pos, n);
    pipe.read_pos += n;
    if (pipe.read_pos == pipe.bytes.size()) {
        pipe.bytes.clear();
        pipe.read_pos = 0;
    }
    return static_cast<ssize_t>(n);
}

// Accepts exactly one raw public key whose SHA-256 equals the endpoint's expected pin.
int verify_pinned_peer(gnutls_session_t session) {
    auto* endpoint = static_cast<Endpoint*>(gnutls_session_get_ptr(session));
    unsigned count = 0;
    const gnutls_datum_t* peers = gnutls_certificate_get_peers(session, &count);
    if (count != 1 || peers[0].size != 91)
        return GNUTLS_E_CERTIFICATE_ERROR;
    Pin pin{};
    if (gnutls_hash_fast(GNUTLS_DIG_SHA256, peers[0].data, peers[0].size, pin.data()) < 0)
        return GNUTLS_E_CERTIFICATE_ERROR;
    unsigned char diff = 0;
    for (size_t i = 0; i < pin.size(); ++i)
        diff |= static_cast<unsigned char>(pin[i] ^ endpoint->expected_pin[i]);
    return diff == 0 ? 0 : GNUTLS_E_CERTIFICATE_ERROR;
}

struct Identity {
    UniqueCredentials credentials;
    Pin pin{};
};

// A fresh P-256 key presented as a raw public key, with the pin of its SubjectPublicKeyInfo.
Identity make_identity() {
    gnutls_privkey_t raw_key = nullptr;
    check(gnutls_privkey_init(&raw_key), "privkey init");
    UniquePrivkey key(raw_key);
    check(gnutls_privkey_generate2(key.get(), GNUTLS_PK_ECDSA,
                                   GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0, nullptr, 0),
          "generate key");
    gnutls_pubkey_t raw_pub = nullptr;
    check(gnutls_pubkey_init(&raw_pub), "pubkey init");
    UniquePubkey pub(raw_pub);
    check(gnutls_pubkey_import_privkey(pub.get(), key.get(), 0, 0), "public key");
    gnutls_datum_t spki{};
    check(gnutls_pubkey_export2(pub.get(), GNUTLS_X509_FMT_DER, &spki), "export SPKI");

    Identity identity;
    check(gnutls_hash_fast(GNUTLS_DIG_SHA256, spki.data, spki.size, identity.pin.data()), "pin");
    gnutls_pcert_st pcert{};
    check(gnutls_pcert_import_rawpk_raw(&pcert, &spki, GNUTLS_X509_FMT_DER, 0, 0), "rawpk");
    gnutls_free(spki.data);

    gnutls_certificate_credentials_t raw_cred = nullptr;
    check(gnutls_certificate_allocate_credentials(&raw_cred), "credentials");
    identity.credentials.reset(raw_cred);
    gnutls_certificate_set_verify_function(raw_cred, verify_pinned_peer);
    // The credentials take over the key and the certificate's contents from here on.
    check(gnutls_certificate_set_key(raw_cred, nullptr, 0, &pcert, 1, key.release()), "set key");
    return identity;
}

UniqueSession make_session(bool server, const Identity& local, gnutls_priority_t priority,
                           Endpoint& endpoint) {
    gnutls_session_t raw = nullptr;
    unsigned flags = (server ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_ENABLE_RAWPK |
                     GNUTLS_NO_TICKETS | GNUTLS_NONBLOCK;
    check(gnutls_init(&raw, flags), "session init");
    UniqueSession session(raw);
    check(gnutls_priority_set(raw, priority), "priority");
    check(gnutls_credentials_set(raw, GNUTLS_CRD_CERTIFICATE, local.credentials.get()), "creds");
    if (server)
        gnutls_certificate_server_set_request(raw, GNUTLS_CERT_REQUIRE);
    gnutls_session_set_ptr(raw, &endpoint);
    gnutls_transport_set_ptr(raw, &endpoint);
    gnutls_transport_set_push_function(raw, push_bytes);
    gnutls_transport_set_pull_function(raw, pull_bytes);
    return session;
}

struct Pair {
    Pipe to_server;
    Pipe to_client;
    Endpoint client_end;
    Endpoint server_end;
    UniqueSession client;
    UniqueSession server;
};

bool step_handshake(gnutls_session_t session, bool& done) {
    if (done)
        return false;
    int rc = gnutls_handshake(session);
    if (rc == 0) {
        done = true;
        return true;
    }
    if (rc != GNUTLS_E_AGAIN && rc != GNUTLS_E_INTERRUPTED && gnutls_error_is_fatal(rc))
        die("handshake", rc);
    return false;
}

// Opens both sessions and runs the full mutual handshake to completion.
std::unique_ptr<Pair> connect_pair(const Identity& client_id, const Identity& server_id,
                                   gnutls_priority_t priority) {
    auto pair = std::make_unique<Pair>();
    pair->client_end = {&pair->to_client, &pair->to_server, server_id.pin};
    pair->server_end = {&pair->to_server, &pair->to_client, client_id.pin};
    pair->client = make_session(false, client_id, priority, pair->client_end);
    pair->server = make_session(true, server_id, priority, pair->server_end);
    bool client_done = false;
    bool server_done = false;
    for (int round = 0; !(client_done && server_done); ++round) {
        if (round > 100) {
            std::fprintf(stderr, "plain GnuTLS bench: handshake does not converge\n");
            std::exit(1);
        }
        step_handshake(pair->client.get(), client_done);
        step_handshake(pair->server.get(), server_done);
    }
    return pair;
}

// One 1 MiB write from client to server, received in full.
void transfer_once(Pair& pair, const std::vector<unsigned char>& data,
                   std::vector<unsigned char>& sink) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = gnutls_record_send(pair.client.get(), data.data() + sent, data.size() - sent);
        if (n < 0)
            die("record send", static_cast<int>(n));
        sent += static_cast<size_t>(n);
    }
    size_t received = 0;
    while (received < sink.size()) {
        ssize_t n =
            gnutls_record_recv(pair.server.get(), sink.data() + received, sink.size() - received);
        if (n <= 0)
            die("record recv", static_cast<int>(n));
        received += static_cast<size_t>(n);
    }
}

using Clock = std::chrono::steady_clock;

// Runs `body` for a warm-up second, then for `seconds`; returns completed runs per second.
template <typename Body>
double rate(double seconds, Body&& body) {
    auto warm_until = Clock::now() + std::chrono::duration<double>(std::min(seconds, 1.0));
    while (Clock::now() < warm_until)
        body();
    auto start = Clock::now();
    auto until = start + std::chrono::duration<double>(seconds);
    uint64_t runs = 0;
    do {
        body();
        ++runs;
    } while (Clock::now() < until);
    return static_cast<double>(runs) / std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: %s [seconds per figure]\n", argv[0]);
        return 2;
    }
    check(gnutls_global_init(), "global init");
    gnutls_priority_t raw_priority = nullptr;
    check(gnutls_priority_init2(&raw_priority, priority_string, nullptr, 0), "priority string");
    UniquePriority priority(raw_priority);
    Identity client_id = make_identity();
    Identity server_id = make_identity();

    {
        auto pair = connect_pair(client_id, server_id, priority.get());
        gnutls_cipher_algorithm_t cipher = gnutls_cipher_get(pair->client.get());
        if (cipher != GNUTLS_CIPHER_AES_256_GCM) {
            std::fprintf(stderr, "plain GnuTLS bench: negotiated %s, expected AES-256-GCM\n",
                         gnutls_cipher_get_name(cipher));
            return 1;
        }
        std::vector<unsigned char> data(bulk_write, 0x5a);
        std::vector<unsigned char> sink(bulk_write);
        double writes = rate(seconds, [&] { transfer_once(*pair, data, sink); });
        std::printf("bulk_mib_per_s %.1f\n", writes);
    }
    double handshakes =
        rate(seconds, [&] { (void)connect_pair(client_id, server_id, priority.get()); });
    std::printf("handshakes_per_s %.1f\n", handshakes);

    priority.reset();
    client_id.credentials.reset();
    server_id.credentials.reset();
    gnutls_global_deinit();
    return 0;
}
