// Reference for the TLS bridge benchmark: a plain GnuTLS client and server in one thread, each
// with an in-memory software P-256 key, shuttling records through in-memory pipes. Same
// configuration as the bridge (TLS 1.3, raw public keys both ways, mutual authentication,
// pinned peer), without JNI and without a host-held key. Beside the two figures it times the
// parts the bridge's figures are compared by: a P-256 signature and verification as GnuTLS
// makes them, the cipher alone (timed turn about with the bulk transfers), and a copy and a wipe
// of 1 MiB.
//
//   host_tls_plain_gnutls_bench
// reads lines "<figure> <seconds>" (figures: bulk, handshakes, parts) from standard input and
// answers each with lines "<name> <value>" and a line ".", so that bench/host_tls/run can
// interleave them with those of the other sides.
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* priority_string =
    "NONE:+VERS-TLS1.3:+AES-256-GCM:+AES-128-GCM:+CHACHA20-POLY1305:+AEAD:+GROUP-X25519:"
    "+GROUP-SECP256R1:+GROUP-SECP384R1:+SIGN-ECDSA-SECP256R1-SHA256:+CTYPE-CLI-RAWPK:"
    "+CTYPE-SRV-RAWPK:+ECDHE-ECDSA:+COMP-NULL";
// The bridge's largest send (limits::max_send; this reference builds without the bridge).
constexpr size_t bulk_write = 1u << 20;
constexpr size_t small_write = 16u << 10;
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

// One write from client to server, received in full.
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

// The CPU time of this (only) thread in seconds, so that a figure does not depend on how often
// other work on a shared machine takes the CPU away; the Java sides measure the same way.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs `body` for a tenth of `seconds` to warm up, then for `seconds` of CPU time; returns
// completed runs per CPU second.
template <typename Body>
double rate(double seconds, Body&& body) {
    const double warm_until = cpu_seconds() + seconds / 10;
    while (cpu_seconds() < warm_until)
        body();
    const double start = cpu_seconds();
    uint64_t runs = 0;
    do {
        body();
        ++runs;
    } while (cpu_seconds() < start + seconds);
    return static_cast<double>(runs) / (cpu_seconds() - start);
}

// The same over the monotonic clock: what a user waits for, however the machine shares its CPUs.
template <typename Body>
double wall_rate(double seconds, Body&& body) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    const double warm_until = now() + seconds / 10;
    while (now() < warm_until)
        body();
    const double start = now();
    uint64_t runs = 0;
    do {
        body();
        ++runs;
    } while (now() < start + seconds);
    return static_cast<double>(runs) / (now() - start);
}

// One P-256 key for the parts: what GnuTLS signs in a handshake (a CertificateVerify content of
// 130 bytes, hashed with SHA-256) and what the bridge verifies for each host signature.
struct SigningParts {
    UniquePrivkey key;
    UniquePubkey public_key;
    std::vector<unsigned char> message = std::vector<unsigned char>(130, 0x20);
    gnutls_datum_t signature{nullptr, 0};

    SigningParts() {
        gnutls_privkey_t raw = nullptr;
        check(gnutls_privkey_init(&raw), "privkey init");
        key.reset(raw);
        check(gnutls_privkey_generate2(raw, GNUTLS_PK_ECDSA,
                                       GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0, nullptr,
                                       0),
              "generate key");
        gnutls_pubkey_t pub = nullptr;
        check(gnutls_pubkey_init(&pub), "pubkey init");
        public_key.reset(pub);
        check(gnutls_pubkey_import_privkey(pub, raw, 0, 0), "public key");
        sign_once();
    }
    ~SigningParts() { gnutls_free(signature.data); }

    void sign_once() {
        gnutls_free(signature.data);
        gnutls_datum_t data{message.data(), static_cast<unsigned>(message.size())};
        check(gnutls_privkey_sign_data2(key.get(), GNUTLS_SIGN_ECDSA_SECP256R1_SHA256, 0, &data,
                                        &signature),
              "sign");
    }
    void verify_once() const {
        gnutls_datum_t data{const_cast<unsigned char*>(message.data()),
                            static_cast<unsigned>(message.size())};
        check(gnutls_pubkey_verify_data2(public_key.get(), GNUTLS_SIGN_ECDSA_SECP256R1_SHA256, 0,
                                         &data, &signature),
              "verify");
    }
};

// The negotiated suite's cipher alone: 1 MiB sealed and opened in full records, as the two
// record layers of a bulk transfer do it.
struct CipherPart {
    static constexpr size_t record = 16384;
    gnutls_aead_cipher_hd_t cipher = nullptr;
    // Each record's content plus its type byte.
    std::vector<unsigned char> plain = std::vector<unsigned char>(bulk_write + 1, 0x5a);
    std::vector<unsigned char> sealed = std::vector<unsigned char>(record + 17);
    std::vector<unsigned char> opened = std::vector<unsigned char>(record + 1);

    CipherPart() {
        std::array<unsigned char, 32> key_bytes{};
        check(gnutls_rnd(GNUTLS_RND_RANDOM, key_bytes.data(), key_bytes.size()), "random key");
        gnutls_datum_t key{key_bytes.data(), static_cast<unsigned>(key_bytes.size())};
        check(gnutls_aead_cipher_init(&cipher, GNUTLS_CIPHER_AES_256_GCM, &key), "cipher");
    }
    ~CipherPart() { gnutls_aead_cipher_deinit(cipher); }

    void seal_and_open_once() {
        std::array<unsigned char, 12> nonce{};
        const unsigned char header[5] = {23, 3, 3, 0x40, 0x11};
        for (size_t at = 0; at < bulk_write; at += record) {
            nonce[11] = static_cast<unsigned char>(at / record);
            size_t sealed_size = sealed.size();
            check(gnutls_aead_cipher_encrypt(cipher, nonce.data(), nonce.size(), header,
                                             sizeof header, 16, plain.data() + at, record + 1,
                                             sealed.data(), &sealed_size),
                  "seal");
            size_t opened_size = opened.size();
            check(gnutls_aead_cipher_decrypt(cipher, nonce.data(), nonce.size(), header,
                                             sizeof header, 16, sealed.data(), sealed_size,
                                             opened.data(), &opened_size),
                  "open");
        }
    }
};

void print(const char* name, double value) {
    std::printf("%s %.4f\n", name, value);
}

} // namespace

int main() {
    check(gnutls_global_init(), "global init");
    gnutls_priority_t raw_priority = nullptr;
    check(gnutls_priority_init2(&raw_priority, priority_string, nullptr, 0), "priority string");
    UniquePriority priority(raw_priority);
    Identity client_id = make_identity();
    Identity server_id = make_identity();
    auto pair = connect_pair(client_id, server_id, priority.get());
    gnutls_cipher_algorithm_t cipher = gnutls_cipher_get(pair->client.get());
    if (cipher != GNUTLS_CIPHER_AES_256_GCM) {
        std::fprintf(stderr, "plain GnuTLS bench: negotiated %s, expected AES-256-GCM\n",
                     gnutls_cipher_get_name(cipher));
        return 1;
    }
    std::vector<unsigned char> data(bulk_write, 0x5a);
    std::vector<unsigned char> sink(bulk_write);
    SigningParts signing;
    CipherPart cipher_part;
    std::vector<unsigned char> copy(bulk_write);
    std::vector<unsigned char> small_data(small_write, 0x5a);
    std::vector<unsigned char> small_sink(small_write);

    std::string figure;
    double seconds = 0;
    while (std::cin >> figure >> seconds) {
        if (!(seconds > 0)) {
            std::fprintf(stderr, "plain GnuTLS bench: expected \"<figure> <seconds>\"\n");
            return 2;
        }
        if (figure == "bulk") {
            // The cipher alone is timed turn about with the transfers, so both see the machine
            // alike.
            double transfers = 0, ciphers = 0;
            std::uint64_t runs = 0;
            const double until = cpu_seconds() + seconds;
            while (cpu_seconds() < until || runs == 0) {
                const double t0 = cpu_seconds();
                transfer_once(*pair, data, sink);
                const double t1 = cpu_seconds();
                cipher_part.seal_and_open_once();
                transfers += t1 - t0;
                ciphers += cpu_seconds() - t1;
                ++runs;
            }
            print("bulk_mib_per_s", static_cast<double>(runs) / transfers);
            print("cipher_ms_per_mib", 1000 * ciphers / static_cast<double>(runs));
        }
        if (figure == "wall") {
            const double each = seconds / 2;
            print("wall_1m_mib_per_s", wall_rate(each, [&] { transfer_once(*pair, data, sink); }));
            print("wall_16k_mib_per_s", wall_rate(each, [&] {
                                            transfer_once(*pair, small_data, small_sink);
                                        }) / (bulk_write / small_write));
        }
        if (figure == "handshakes")
            print("handshakes_per_s",
                  rate(seconds, [&] { (void)connect_pair(client_id, server_id, priority.get()); }));
        if (figure == "parts") {
            const double part = seconds / 4;
            print("sign_ms", 1000 / rate(part, [&] { signing.sign_once(); }));
            print("verify_ms", 1000 / rate(part, [&] { signing.verify_once(); }));
            print("copy_ms_per_mib", 1000 / rate(part, [&] {
                                         std::memcpy(copy.data(), data.data(), copy.size());
                                         asm volatile("" : : "r"(copy.data()) : "memory");
                                     }));
            print("wipe_ms_per_mib",
                  1000 / rate(part, [&] { gnutls_memset(copy.data(), 0, copy.size()); }));
        }
        std::printf(".\n");
        std::fflush(stdout);
    }

    pair.reset();
    priority.reset();
    client_id.credentials.reset();
    server_id.credentials.reset();
    gnutls_global_deinit();
    return 0;
}
