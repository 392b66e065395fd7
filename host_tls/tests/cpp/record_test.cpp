// Application data after the handshake against a plain GnuTLS peer: every suite, the peer's
// padding, KeyUpdate either way and damaged records.
#include "native_key.hpp"
#include "plain_peer.hpp"
#include "session_support.hpp"
#include "tls/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

using namespace brimlock_host_tls;
using brimlock_host_tls::testing::message_of;
using brimlock_host_tls::testing::NativeKey;
using brimlock_host_tls::testing::open_test_session;
using brimlock_host_tls::testing::PlainPeer;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr char profile[] = "NONE:+VERS-TLS1.3:+AEAD:+SIGN-ECDSA-SECP256R1-SHA256:+CTYPE-CLI-RAWPK:"
                           "+CTYPE-SRV-RAWPK:+ECDHE-ECDSA:+COMP-NULL:+GROUP-X25519";

Bytes pattern(std::size_t n, std::uint8_t start) {
    Bytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

// A bridge client connected to a plain GnuTLS server that speaks only the given suite.
struct Connected {
    NativeKey client_key = NativeKey::generate();
    NativeKey server_key = NativeKey::generate();
    tls::Session bridge;
    PlainPeer peer;

    explicit Connected(const std::string& suite)
        : bridge(open_test_session(false, client_key, server_key.pin())),
          peer(true, server_key, std::string(profile) + ":+" + suite) {}

    // Everything the bridge has written, read by the peer: the application data it carried.
    Bytes peer_reads() {
        auto pending = bridge.outbound();
        EXPECT_TRUE(pending.ok());
        peer.give_input(*pending);
        bridge.output_taken();
        Bytes got;
        std::uint8_t buffer[16384];
        for (;;) {
            const ssize_t n = gnutls_record_recv(peer.session(), buffer, sizeof buffer);
            // GnuTLS also stops after a KeyUpdate it has processed.
            if (n == GNUTLS_E_AGAIN && peer.unread_input() == 0)
                return got;
            if (n == GNUTLS_E_AGAIN)
                continue;
            if (n <= 0) {
                ADD_FAILURE() << "peer: " << gnutls_strerror(static_cast<int>(n));
                return got;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
    }

    Bytes bridge_reads() {
        auto& plaintext = bridge.plaintext();
        Bytes got(plaintext.unread().begin(), plaintext.unread().end());
        plaintext.consume(plaintext.undelivered());
        return got;
    }

    void send_from_peer(std::span<const std::uint8_t> data, std::size_t pad = 0) {
        for (std::size_t at = 0; at < data.size();) {
            const ssize_t n =
                gnutls_record_send2(peer.session(), data.data() + at,
                                    std::min<std::size_t>(data.size() - at, 16384), pad, 0);
            ASSERT_GT(n, 0) << gnutls_strerror(static_cast<int>(n));
            at += static_cast<std::size_t>(n);
        }
    }

    // Data both ways, checked byte for byte.
    void round_trip(std::size_t size, std::uint8_t seed) {
        const Bytes up = pattern(size, seed);
        ASSERT_EQ(message_of(bridge.send(up)), "ok");
        EXPECT_EQ(peer_reads(), up);
        const Bytes down = pattern(size, static_cast<std::uint8_t>(seed + 1));
        send_from_peer(down);
        ASSERT_EQ(message_of(bridge.receive(peer.take_output())), "ok");
        EXPECT_EQ(bridge_reads(), down);
    }
};

class TlsRecords : public ::testing::TestWithParam<const char*> {};

TEST_P(TlsRecords, CarryDataBothWaysAndFollowKeyUpdatesEitherWay) {
    Connected c(GetParam());
    ASSERT_EQ(message_of(c.peer.exchange(c.bridge)), "ok");
    ASSERT_TRUE(c.bridge.peer_pin().has_value());
    ASSERT_TRUE(c.bridge.seals_records_itself());
    c.round_trip(40000, 1);

    // The peer updates its key and asks the bridge to update too: the engine answers, and both
    // directions continue on the new keys.
    for (int update = 0; update < 2; ++update) {
        SCOPED_TRACE(update);
        ASSERT_EQ(gnutls_session_key_update(c.peer.session(), GNUTLS_KU_PEER), 0);
        const Bytes down = pattern(20000, 7);
        c.send_from_peer(down);
        ASSERT_EQ(message_of(c.bridge.receive(c.peer.take_output())), "ok");
        EXPECT_EQ(c.bridge_reads(), down);
        EXPECT_TRUE(c.bridge.seals_records_itself());
        c.round_trip(20000, static_cast<std::uint8_t>(update * 3));
    }

    // The bridge's own write key runs out every three records.
    c.bridge.limit_records_per_key(3);
    c.round_trip(16384 * 10 + 5, 9);
    c.round_trip(100, 11);
}

TEST_P(TlsRecords, StripThePeersPaddingAndKeepEmptyRecordsEmpty) {
    Connected c(GetParam());
    ASSERT_EQ(message_of(c.peer.exchange(c.bridge)), "ok");
    const Bytes data = pattern(3000, 5);
    for (std::size_t pad : {std::size_t{1}, std::size_t{255}, std::size_t{16384 - 3000}}) {
        SCOPED_TRACE(pad);
        c.send_from_peer(data, pad);
        ASSERT_EQ(message_of(c.bridge.receive(c.peer.take_output())), "ok");
        EXPECT_EQ(c.bridge_reads(), data);
    }
}

TEST_P(TlsRecords, ADamagedRecordIsRejected) {
    // Any byte of the length, the body or the tag. (The engine itself admits any outer type.)
    for (std::size_t at : {std::size_t{3}, std::size_t{4}, std::size_t{5}, std::size_t{200},
                           std::size_t{1000 + 5 + 16}}) {
        SCOPED_TRACE(at);
        Connected c(GetParam());
        ASSERT_EQ(message_of(c.peer.exchange(c.bridge)), "ok");
        c.send_from_peer(pattern(1000, 0));
        Bytes wire = c.peer.take_output();
        ASSERT_EQ(wire.size(), 5u + 1000 + 1 + 16);
        wire[at] ^= 0x01;
        EXPECT_EQ(message_of(c.bridge.receive(wire)), "TLS peer or record rejected");
        EXPECT_EQ(c.bridge.plaintext().undelivered(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Suites, TlsRecords,
                         ::testing::Values("AES-256-GCM", "AES-128-GCM", "CHACHA20-POLY1305"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
