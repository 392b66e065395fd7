/*
 * Drives TLS sessions in memory and checks their handshakes, limits and data path. Records move by
 * hand: take drains one session's output and flow feeds it to the other. BridgePair joins two
 * bridge sessions that pin each other's keys, while the PlainPeer tests set a bridge session
 * against a GnuTLS peer whose priorities can step outside the profile. ScratchSource supplies
 * input in pieces, and the last test exercises the plaintext buffer on its own.
 */
#include "native_key.hpp"
#include "plain_peer.hpp"
#include "session_support.hpp"
#include "tls/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace brimlock_host_tls;
using brimlock_host_tls::testing::message_of;
using brimlock_host_tls::testing::NativeKey;
using brimlock_host_tls::testing::open_test_session;
using brimlock_host_tls::testing::PlainPeer;
using Bytes = std::vector<std::uint8_t>;
using Seen = std::shared_ptr<std::vector<Bytes>>;

namespace {

// NONE starts from nothing and no group is listed here, so a test has to append a +GROUP entry
// before a handshake can agree on a key exchange.
constexpr char plain_base[] = "NONE:+VERS-TLS1.3:+AES-256-GCM:+AES-128-GCM:+AEAD:+SIGN-ECDSA-"
                              "SECP256R1-SHA256:+CTYPE-CLI-RAWPK:+CTYPE-SRV-RAWPK:+ECDHE-ECDSA:"
                              "+COMP-NULL";

// The bytes are copied before output_taken is called, so the result does not depend on what the
// session does with its own buffer next.
Bytes take(tls::Session& from) {
    auto pending = from.outbound();
    EXPECT_TRUE(pending.ok());
    Bytes copy(pending->begin(), pending->end());
    from.output_taken();
    return copy;
}

Status flow(tls::Session& from, tls::Session& to) {
    return to.receive(take(from));
}

// Members are initialised in declaration order: both keys must come before the sessions, as each
// session needs its own key and the other's pin.
struct BridgePair {
    NativeKey client_key = NativeKey::generate();
    NativeKey server_key = NativeKey::generate();
    tls::Session client = open_test_session(false, client_key, server_key.pin());
    tls::Session server = open_test_session(true, server_key, client_key.pin());

    // Three flights complete mutual TLS 1.3: the ClientHello, the server's reply up to its
    // Finished, then the client's certificate, signature and Finished. Output the server queues
    // after that stays pending until a test takes it.
    void handshake() {
        ASSERT_TRUE(flow(client, server).ok());
        ASSERT_TRUE(flow(server, client).ok());
        ASSERT_TRUE(flow(client, server).ok());
        ASSERT_TRUE(server.peer_pin().has_value());
    }
};

// Hands out each piece from a buffer of its own, as the JNI side does, and spoils that buffer
// once a piece is consumed, so a session that kept reading a consumed piece would see garbage.
class ScratchSource final : public tls::ByteSource {
public:
    explicit ScratchSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t size() const override { return bytes_.size(); }
    // The returned span points into scratch_ and holds until the next peek or consume. n must not
    // exceed size().
    Result<std::span<const std::uint8_t>> peek(std::size_t n) override {
        EXPECT_LE(n, tls::max_piece);
        scratch_.assign(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
        return std::span<const std::uint8_t>(scratch_);
    }
    void consume(std::size_t n) override {
        std::fill(scratch_.begin(), scratch_.end(), 0xee);
        bytes_ = bytes_.subspan(n);
    }

private:
    std::span<const std::uint8_t> bytes_;
    Bytes scratch_;
};

} // namespace

// After a HelloRetryRequest, TLS 1.3 replaces the first ClientHello in the transcript by its hash.
// Both sides must do this alike, or the signatures and Finished values would not verify.
TEST(TlsSession, HelloRetryRequestKeepsTheRebuiltTranscriptRight) {
    // The plain server takes only secp384r1, which the bridge offers but sends no share for.
    const NativeKey client_key = NativeKey::generate();
    const NativeKey server_key = NativeKey::generate();
    Seen seen = std::make_shared<std::vector<Bytes>>();
    tls::Session client = open_test_session(false, client_key, server_key.pin(), seen);
    PlainPeer server(true, server_key, std::string(plain_base) + ":+GROUP-SECP384R1");

    ASSERT_EQ(message_of(server.exchange(client)), "ok");
    EXPECT_EQ(server.hello_retries(), 1);
    EXPECT_EQ(server.step(), 0);
    ASSERT_TRUE(client.peer_pin().has_value());
    EXPECT_EQ(*client.peer_pin(), server_key.pin());
    ASSERT_EQ(seen->size(), 1u);
    // TLS 1.3 signs 64 spaces, a 33-byte context string, a zero byte and the transcript hash: 64 +
    // 33 + 1 + 48 = 146 with SHA-384. A SHA-256 suite would give 130.
    EXPECT_EQ(seen->front().size(), 146u);
}

TEST(TlsSession, ServerSideHelloRetryRequest) {
    // The plain client sends its share for secp521r1, which the bridge does not take.
    const NativeKey client_key = NativeKey::generate();
    const NativeKey server_key = NativeKey::generate();
    tls::Session server = open_test_session(true, server_key, client_key.pin());
    PlainPeer client(false, client_key,
                     std::string(plain_base) + ":+GROUP-SECP521R1:+GROUP-SECP384R1");
    // The first step produces the ClientHello and then wants input, hence GNUTLS_E_AGAIN. The
    // server gets that hello by hand before exchange carries on with the rest.
    ASSERT_EQ(client.step(), GNUTLS_E_AGAIN);
    ASSERT_EQ(message_of(server.receive(client.take_output())), "ok");
    ASSERT_EQ(message_of(client.exchange(server)), "ok");
    EXPECT_EQ(client.hello_retries(), 1);
    ASSERT_TRUE(server.peer_pin().has_value());
    EXPECT_EQ(*server.peer_pin(), client_key.pin());
}

// Each case pins the server's true key, so a refusal comes from the handshake profile and not from
// a pin mismatch.
TEST(TlsSession, PeersOutsideTheProfileAreRefused) {
    struct Case {
        std::string name;
        std::string priorities;
        bool request_client_key;
        std::string failure;
        gnutls_pk_algorithm_t key_type = GNUTLS_PK_ECDSA;
    };
    const std::vector<Case> cases = {
        {"server never asks for the client's key", std::string(plain_base) + ":+GROUP-X25519",
         false, "expected full mutual TLS 1.3 handshake"},
        {"TLS 1.2 only",
         "NONE:+VERS-TLS1.2:+AES-256-GCM:+AEAD:+GROUP-X25519:+SIGN-ALL:+CTYPE-CLI-RAWPK:"
         "+CTYPE-SRV-RAWPK:+ECDHE-ECDSA:+COMP-NULL",
         true, "TLS peer or record rejected"},
        {"X.509 certificates only",
         "NONE:+VERS-TLS1.3:+AES-256-GCM:+AEAD:+GROUP-X25519:+SIGN-ECDSA-SECP256R1-SHA256:"
         "+CTYPE-X509:+ECDHE-ECDSA:+COMP-NULL",
         true, "TLS peer or record rejected"},
        {"server signing only with Ed25519",
         "NONE:+VERS-TLS1.3:+AES-256-GCM:+AEAD:+GROUP-X25519:+SIGN-EDDSA-ED25519:"
         "+SIGN-ECDSA-SECP256R1-SHA256:+CTYPE-CLI-RAWPK:+CTYPE-SRV-RAWPK:+COMP-NULL",
         true, "TLS peer or record rejected", GNUTLS_PK_EDDSA_ED25519},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NativeKey client_key = NativeKey::generate();
        const NativeKey server_key =
            c.key_type == GNUTLS_PK_ECDSA
                ? NativeKey::generate()
                : NativeKey::generate(c.key_type, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_ED25519));
        tls::Session client = open_test_session(false, client_key, server_key.pin());
        PlainPeer server(true, server_key, c.priorities, c.request_client_key);
        EXPECT_EQ(message_of(server.exchange(client)), c.failure);
        EXPECT_FALSE(client.peer_pin().has_value());
    }
}

// The data and the close alert reach the client in one receive, and the alert decides the result:
// the call fails even though a valid record came first.
TEST(TlsSession, CloseNotifyFailsTheReceiveThatCarriesIt) {
    const NativeKey client_key = NativeKey::generate();
    const NativeKey server_key = NativeKey::generate();
    tls::Session client = open_test_session(false, client_key, server_key.pin());
    PlainPeer server(true, server_key, std::string(plain_base) + ":+GROUP-X25519");
    ASSERT_EQ(message_of(server.exchange(client)), "ok");
    ASSERT_TRUE(client.peer_pin().has_value());
    const char data[] = "last words";
    ASSERT_GT(gnutls_record_send(server.session(), data, sizeof data), 0);
    ASSERT_EQ(gnutls_bye(server.session(), GNUTLS_SHUT_WR), 0);
    EXPECT_EQ(message_of(client.receive(server.take_output())), "TLS peer closed");
}

TEST(TlsSession, HandshakeInputIsLimitedTo65536Bytes) {
    BridgePair pair;
    Bytes hello = take(pair.client);
    ASSERT_TRUE(pair.server.receive(hello).ok());
    // The rest as a record header and the start of a body that never completes, within a few
    // receives of at most one record each; a valid ClientHello cannot fill 64 KiB on its own.
    Bytes filler;
    // 16645 is the longest record, 5 header bytes and 16640 of body. The loop stops with 48892 to
    // 48897 bytes used, which leaves 16639 to 16644: short of a full record, so the partial one
    // below cannot complete.
    while (hello.size() + filler.size() + 16645 <= 65536) {
        // ChangeCipherSpec records, which TLS 1.3 lets a peer send and a receiver ignore
        filler.insert(filler.end(), {0x14, 0x03, 0x03, 0x00, 0x01, 0x01});
    }
    const auto status = pair.server.receive(filler);
    if (!status)
        GTEST_SKIP() << "GnuTLS refuses repeated ChangeCipherSpec: " << message_of(status);
    const std::size_t rest = 65536 - pair.server.handshake_bytes();
    Bytes partial = {0x17, 0x03, 0x03, 0x41, 0x00}; // the longest record TLS allows
    partial.resize(rest, 0);
    ASSERT_EQ(message_of(pair.server.receive(partial)), "ok");
    EXPECT_EQ(pair.server.handshake_bytes(), 65536u);
    EXPECT_EQ(message_of(pair.server.receive(Bytes{0})), "TLS handshake too large");
}

// An empty receive ahead of the ClientHello must not fail, count or provoke output, and the
// handshake must still work afterwards.
TEST(TlsSession, EmptyInputChangesNothing) {
    BridgePair pair;
    ASSERT_TRUE(pair.server.receive({}).ok());
    EXPECT_EQ(pair.server.handshake_bytes(), 0u);
    EXPECT_TRUE(take(pair.server).empty());
    pair.handshake();
}

TEST(TlsSession, DataReadInPiecesArrivesWholeHoweverTheCallsCutIt) {
    BridgePair pair;
    pair.handshake();
    ASSERT_TRUE(flow(pair.server, pair.client).ok());
    Bytes data(40000);
    std::iota(data.begin(), data.end(), std::uint8_t{0});
    // Three records on the wire: 16406, 16406 and 7254 bytes.
    const std::vector<std::vector<std::size_t>> cuts = {
        {}, {2}, {16406}, {16407, 16406 * 2 + 3}, {100, 16406 + 5, 16406 * 2 - 1}};
    // The cuts fall, in turn: nowhere; inside the first header; on a record boundary; one byte
    // into the second header and three into the third; then in the first body, right after the
    // second header and one byte before the second record ends.
    for (const auto& at : cuts) {
        SCOPED_TRACE(::testing::PrintToString(at));
        ScratchSource plaintext(data);
        ASSERT_EQ(message_of(pair.client.send(plaintext)), "ok");
        const Bytes wire = take(pair.client);
        const std::span<const std::uint8_t> all(wire);
        // Each record adds 22 bytes: 5 of header, 1 of content type and a 16-byte tag. The 40000
        // bytes split into 16384, 16384 and 7232.
        ASSERT_EQ(wire.size(), 16406u * 2 + 7254);
        std::size_t from = 0;
        for (std::size_t to : at) {
            ScratchSource piece(all.subspan(from, to - from));
            ASSERT_EQ(message_of(pair.server.receive(piece)), "ok");
            from = to;
        }
        ScratchSource last(all.subspan(from));
        ASSERT_EQ(message_of(pair.server.receive(last)), "ok");
        auto& got = pair.server.plaintext();
        EXPECT_TRUE(std::ranges::equal(got.unread(), data));
        // Drained so that the next round compares its own data alone.
        got.consume(got.undelivered());
    }
}

// The limit is 1048576 bytes. 1048000 + 576 reaches it exactly, so the second append stays in
// place; the third needs 1000 more, and the 1000 consumed at the front make just enough room once
// the other 1047576 have moved.
TEST(TlsPlaintextBuffer, CompactsOnlyWhenAnAppendWouldPassTheLimitAndKeepsOrder) {
    tls::PlaintextBuffer buffer;
    auto first = buffer.append(1048000);
    ASSERT_TRUE(first.ok());
    std::iota(first->begin(), first->end(), std::uint8_t{0});
    buffer.consume(1000);
    auto second = buffer.append(576); // fits behind: no move
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(buffer.read_pos(), 1000u);
    std::fill(second->begin(), second->end(), 0xaa);
    auto third = buffer.append(1000); // passes the limit: undelivered bytes move to the front
    ASSERT_TRUE(third.ok());
    std::fill(third->begin(), third->end(), 0xbb);
    EXPECT_EQ(buffer.read_pos(), 0u);
    EXPECT_EQ(buffer.size(), 1048576u);
    auto unread = buffer.unread();
    // Byte 1000 of the first append now comes first. Its 1047000 unread bytes end at index
    // 1046999, the 576 of 0xaa follow, and 0xbb starts at 1047000 + 576 = 1047576.
    EXPECT_EQ(unread[0], static_cast<std::uint8_t>(1000 % 256));
    EXPECT_EQ(unread[1046999], static_cast<std::uint8_t>(1047999 % 256));
    EXPECT_EQ(unread[1047000], 0xaa);
    EXPECT_EQ(unread[1047576], 0xbb);
    EXPECT_EQ(buffer.append(1).failure().message(), "unauthenticated or excess plaintext");
    buffer.consume(buffer.undelivered());
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.read_pos(), 0u);
    EXPECT_EQ(buffer.capacity(), 1048576u);
}
