// Application data after the handshake against a plain GnuTLS peer, in both roles and with every
// suite: data both ways, KeyUpdate either way as RFC 8446 section 4.6.3 orders it, the peer's
// padding and damaged records.
//
// How a KeyUpdate is seen on the wire: in TLS 1.3 every protected record has the outer type
// application_data, so the peer reads the bridge's output one record at a time and notes, for
// each, whether it carried application data and whether it carried a KeyUpdate (the peer's
// handshake hook sees the message). A KeyUpdate also changes the key the peer reads with, and
// every traffic key numbers its records from 0, so the peer's read sequence number falls back to
// 0 right after it: a second, independent witness that the record was a KeyUpdate.
#include "native_key.hpp"
#include "plain_peer.hpp"
#include "session_support.hpp"
#include "tls/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>
#include <string>
#include <tuple>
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
constexpr std::uint8_t update_not_requested = 0;

Bytes pattern(std::size_t n, std::uint8_t start) {
    Bytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), start);
    return bytes;
}

// What the peer found in one record from the bridge.
struct WireRecord {
    std::size_t data = 0;            // application data bytes it carried
    bool key_update = false;         // whether it carried a KeyUpdate
    std::uint64_t read_sequence = 0; // the peer's read sequence number after it
};

// "D" for a record of application data, "K" for a KeyUpdate: the order the peer saw them in.
std::string kinds(const std::vector<WireRecord>& records) {
    std::string out;
    for (const auto& r : records)
        out += r.key_update ? (r.data > 0 ? "K+D" : "K") : (r.data > 0 ? "D" : "?");
    return out;
}

struct Role {
    const char* name;
    bool bridge_is_server;
};
void PrintTo(const Role& role, std::ostream* out) {
    *out << role.name;
}
constexpr Role bridge_client{"BridgeClient", false};
constexpr Role bridge_server{"BridgeServer", true};

// A bridge session connected to a plain GnuTLS peer that speaks only the given suite.
struct Connected {
    NativeKey bridge_key = NativeKey::generate();
    NativeKey peer_key = NativeKey::generate();
    tls::Session bridge;
    PlainPeer peer;

    Connected(const Role& role, const std::string& suite)
        : bridge(open_test_session(role.bridge_is_server, bridge_key, peer_key.pin())),
          peer(!role.bridge_is_server, peer_key, std::string(profile) + ":+" + suite) {}

    void handshake() {
        ASSERT_EQ(message_of(peer.exchange(bridge)), "ok");
        ASSERT_TRUE(bridge.peer_pin().has_value());
    }

    Bytes bridge_output() {
        auto pending = bridge.outbound();
        EXPECT_TRUE(pending.ok());
        Bytes copy(pending->begin(), pending->end());
        bridge.output_taken();
        return copy;
    }

    // The peer reads everything the bridge has written, one record at a time.
    std::vector<WireRecord> peer_reads(Bytes* data = nullptr) {
        const Bytes wire = bridge_output();
        std::vector<WireRecord> records;
        for (std::size_t at = 0; at < wire.size();) {
            EXPECT_GE(wire.size() - at, 5u);
            const std::size_t size = 5 + ((std::size_t{wire[at + 3]} << 8) | wire[at + 4]);
            EXPECT_LE(at + size, wire.size());
            const std::size_t updates_before = peer.key_updates_received().size();
            peer.give_input(std::span(wire).subspan(at, size));
            at += size;
            WireRecord record;
            std::uint8_t buffer[16384];
            // GnuTLS reports a processed KeyUpdate as "again", like a record still incomplete.
            while (peer.unread_input() > 0 || record.data == 0) {
                const ssize_t n = gnutls_record_recv(peer.session(), buffer, sizeof buffer);
                if (n == GNUTLS_E_AGAIN && peer.unread_input() == 0)
                    break;
                if (n == GNUTLS_E_AGAIN)
                    continue;
                if (n <= 0) {
                    ADD_FAILURE() << "peer: " << gnutls_strerror(static_cast<int>(n));
                    return records;
                }
                record.data += static_cast<std::size_t>(n);
                if (data != nullptr)
                    data->insert(data->end(), buffer, buffer + n);
            }
            record.key_update = peer.key_updates_received().size() > updates_before;
            record.read_sequence = peer.read_sequence();
            records.push_back(record);
        }
        return records;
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

    // The bridge sends data, which the peer reads record by record.
    std::vector<WireRecord> bridge_sends(const Bytes& data) {
        EXPECT_EQ(message_of(bridge.send(data)), "ok");
        Bytes got;
        auto records = peer_reads(&got);
        EXPECT_EQ(got, data);
        return records;
    }

    // The peer sends data, which the bridge reads.
    void peer_sends(const Bytes& data) {
        send_from_peer(data);
        ASSERT_EQ(message_of(bridge.receive(peer.take_output())), "ok");
        EXPECT_EQ(bridge_reads(), data);
    }
};

using Params = std::tuple<Role, const char*>;

class TlsRecords : public ::testing::TestWithParam<Params> {
protected:
    Role role() const { return std::get<0>(GetParam()); }
    std::string suite() const { return std::get<1>(GetParam()); }
};

TEST_P(TlsRecords, APeersRequestIsAnsweredBeforeTheNextApplicationData) {
    Connected c(role(), suite());
    ASSERT_NO_FATAL_FAILURE(c.handshake());
    (void)c.bridge_sends(pattern(40000, 1));
    c.peer_sends(pattern(40000, 2));

    for (int update = 0; update < 2; ++update) {
        SCOPED_TRACE(update);
        // The peer moves to its next write key and asks the bridge to do the same.
        ASSERT_EQ(gnutls_session_key_update(c.peer.session(), GNUTLS_KU_PEER), 0);
        const auto before = c.peer.key_updates_received().size();
        ASSERT_EQ(message_of(c.bridge.receive(c.peer.take_output())), "ok");

        // The bridge's first record after the request is its KeyUpdate, without a request of
        // its own; its data follows under the new key, numbered from 0 again.
        const auto records = c.bridge_sends(pattern(20000, static_cast<std::uint8_t>(update)));
        ASSERT_EQ(kinds(records), "KDD");
        EXPECT_EQ(records[0].read_sequence, 0u);
        EXPECT_EQ(records[1].read_sequence, 1u);
        EXPECT_EQ(records[2].read_sequence, 2u);
        ASSERT_EQ(c.peer.key_updates_received().size(), before + 1);
        EXPECT_EQ(c.peer.key_updates_received().back(), update_not_requested);

        // Both directions go on under the new keys; the bridge updates only once per request.
        c.peer_sends(pattern(30000, 3));
        EXPECT_EQ(kinds(c.bridge_sends(pattern(100, 4))), "D");
    }
}

TEST_P(TlsRecords, APeersUpdateWithoutRequestIsNotAnswered) {
    Connected c(role(), suite());
    ASSERT_NO_FATAL_FAILURE(c.handshake());
    ASSERT_EQ(gnutls_session_key_update(c.peer.session(), 0), 0);
    c.peer_sends(pattern(20000, 5));
    EXPECT_EQ(kinds(c.bridge_sends(pattern(100, 6))), "D");
}

TEST_P(TlsRecords, TheBridgeMovesToItsNextWriteKeyAtTheRecordLimit) {
    Connected c(role(), suite());
    ASSERT_NO_FATAL_FAILURE(c.handshake());
    c.bridge.limit_records_per_key(3);
    // Ten records: a KeyUpdate before the 4th, 7th and 10th, none asking the peer for one.
    const auto records = c.bridge_sends(pattern(16384 * 9 + 5, 9));
    ASSERT_EQ(kinds(records), "DDDKDDDKDDDKD");
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].read_sequence, records[i].key_update ? 0u : i % 4 + 1);
    }
    for (std::uint8_t request : c.peer.key_updates_received())
        EXPECT_EQ(request, update_not_requested);
    // The count goes on across calls, and the peer's data still arrives.
    EXPECT_EQ(kinds(c.bridge_sends(pattern(100, 10))), "D");
    EXPECT_EQ(kinds(c.bridge_sends(pattern(100, 10))), "D");
    EXPECT_EQ(kinds(c.bridge_sends(pattern(100, 11))), "KD");
    c.peer_sends(pattern(20000, 12));
}

TEST_P(TlsRecords, APeersRequestAtTheRecordLimitStillGetsItsAnswerFirst) {
    Connected c(role(), suite());
    ASSERT_NO_FATAL_FAILURE(c.handshake());
    c.bridge.limit_records_per_key(2);
    EXPECT_EQ(kinds(c.bridge_sends(pattern(16384 * 2, 13))), "DD");
    ASSERT_EQ(gnutls_session_key_update(c.peer.session(), GNUTLS_KU_PEER), 0);
    ASSERT_EQ(message_of(c.bridge.receive(c.peer.take_output())), "ok");
    const auto records = c.bridge_sends(pattern(16384 * 3, 14));
    ASSERT_GE(records.size(), 1u);
    EXPECT_TRUE(records[0].key_update);
    EXPECT_EQ(records[0].data, 0u);
    // At most two data records under any one key.
    std::size_t run = 0;
    for (const auto& r : records) {
        run = r.key_update ? 0 : run + 1;
        EXPECT_LE(run, 2u) << kinds(records);
    }
    c.peer_sends(pattern(100, 15));
}

TEST_P(TlsRecords, StripThePeersPaddingAndKeepEmptyRecordsEmpty) {
    Connected c(role(), suite());
    ASSERT_NO_FATAL_FAILURE(c.handshake());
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
        Connected c(role(), suite());
        ASSERT_NO_FATAL_FAILURE(c.handshake());
        c.send_from_peer(pattern(1000, 0));
        Bytes wire = c.peer.take_output();
        ASSERT_EQ(wire.size(), 5u + 1000 + 1 + 16);
        wire[at] ^= 0x01;
        EXPECT_EQ(message_of(c.bridge.receive(wire)), "TLS peer or record rejected");
        EXPECT_EQ(c.bridge.plaintext().undelivered(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(RolesAndSuites, TlsRecords,
                         ::testing::Combine(::testing::Values(bridge_client, bridge_server),
                                            ::testing::Values("AES-256-GCM", "AES-128-GCM",
                                                              "CHACHA20-POLY1305")),
                         [](const auto& info) {
                             std::string name = std::string(std::get<0>(info.param).name) + "_" +
                                                std::get<1>(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
