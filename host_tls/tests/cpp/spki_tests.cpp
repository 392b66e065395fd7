/*
 * Checks which public keys the engine admits, working up from parsing to identity. NativeKey
 * supplies fresh keys, encodings_of rewrites one of them in other forms, and tables of cases feed
 * the results to parse_spki and then to tls::Peer, which adds the pin and the length of the
 * credential chain. The last test covers the pin itself, as hash and as comparison.
 */
#include "base/public_key.hpp"
#include "native_key.hpp"
#include "tls/peer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brimlock_host_tls;
using brimlock_host_tls::testing::NativeKey;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The same P-256 key in the encodings a careless peer might use.
struct Encodings {
    // 91 bytes: a 26-byte header, the 0x04 marker, then X at 27 to 58 and Y at 59 to 90.
    Bytes canonical;
    Bytes point;      // the bare 65-byte uncompressed point
    Bytes compressed; // a 59-byte SubjectPublicKeyInfo with the compressed point
};

Encodings encodings_of(const NativeKey& key) {
    Encodings e;
    e.canonical = key.spki();
    e.point.assign(e.canonical.begin() + 26, e.canonical.end());
    e.compressed = {0x30, 0x39, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
                    0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x22, 0x00};
    // A compressed point keeps X and the parity of Y, here its last bit: 0x02 for even, 0x03 for
    // odd. 26 header bytes + 1 + 32 give the 59.
    e.compressed.push_back(static_cast<std::uint8_t>(0x02 | (e.canonical[90] & 1)));
    e.compressed.insert(e.compressed.end(), e.canonical.begin() + 27, e.canonical.begin() + 59);
    return e;
}

} // namespace

TEST(TlsParseSpki, AcceptsOnlyTheCanonicalP256Encoding) {
    const NativeKey key = NativeKey::generate();
    const Encodings e = encodings_of(key);
    ASSERT_EQ(e.canonical.size(), 91u);

    Bytes trailing = e.canonical;
    trailing.push_back(0);
    Bytes off_curve = e.canonical;
    // For a given X the curve has just Y and its negative, so changing the last bit of Y leaves
    // the curve while the length and header stay right.
    off_curve[90] ^= 1;
    Bytes long_form_length = e.canonical; // a header byte changed, same length
    // The outer length now claims 90 bytes, but 91 - 2 = 89 follow it.
    long_form_length[1] = 0x5a;
    const Bytes p384 =
        NativeKey::generate(GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP384R1))
            .spki();
    const Bytes ed25519 =
        NativeKey::generate(GNUTLS_PK_EDDSA_ED25519, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_ED25519))
            .spki();

    struct Case {
        std::string name;
        Bytes der;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"canonical", e.canonical, true},
        {"bare point", e.point, false},
        {"compressed point", e.compressed, false},
        {"trailing byte", trailing, false},
        {"point off the curve", off_curve, false},
        {"altered header", long_form_length, false},
        {"P-384", p384, false},
        {"Ed25519", ed25519, false},
        {"empty", {}, false},
        {"zeros", Bytes(91, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_spki(c.der);
        EXPECT_EQ(parsed.ok(), c.accepted);
        // One message serves every rejection, so a caller cannot tell the cases apart by it.
        if (!parsed) {
            EXPECT_EQ(parsed.failure().message(), "expected canonical P-256 SPKI DER");
        }
    }
}

TEST(TlsPeerIdentity, AdmitsOnlyThePinnedKeyAlone) {
    const NativeKey key = NativeKey::generate();
    const NativeKey other = NativeKey::generate();
    Pin flipped = key.pin();
    flipped[17] ^= 0x04;
    using V = tls::Peer::Verdict;

    struct Case {
        std::string name;
        std::optional<Pin> pin;
        Bytes credential;
        // How many credentials follow the first; even one makes the whole malformed, though the
        // first matches the pin.
        std::size_t further;
        // A well-formed key that misses the pin is an application failure; a credential that does
        // not parse is malformed.
        V verdict;
    };
    const std::vector<Case> cases = {
        {"pinned key", key.pin(), key.spki(), 0, V::accept},
        {"pinned key with a chain", key.pin(), key.spki(), 1, V::malformed_credential},
        {"one bit off", flipped, key.spki(), 0, V::application_verification_failure},
        {"another key", key.pin(), other.spki(), 0, V::application_verification_failure},
        {"no pin, any valid key", std::nullopt, other.spki(), 0, V::accept},
        {"no pin, bad key", std::nullopt, encodings_of(key).compressed, 0, V::malformed_credential},
        {"no pin, nothing", std::nullopt, {}, 0, V::malformed_credential},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tls::Peer(c.pin).identity(c.credential, c.further), c.verdict);
        // A peer that has already parsed a valid key judges the next credential the same way.
        tls::Peer seen(c.pin);
        (void)seen.identity(key.spki(), 0);
        EXPECT_EQ(seen.identity(c.credential, c.further), c.verdict);
    }
}

TEST(TlsPins, AreSha256OfTheSpkiComparedWholly) {
    const NativeKey key = NativeKey::generate();
    Pin pin = key.pin();
    // SHA-256 of the empty string, a fixed known answer.
    const Pin empty = pin_of({});
    EXPECT_EQ(empty[0], 0xe3);
    EXPECT_EQ(empty[31], 0x55);
    EXPECT_TRUE(pins_equal(pin, key.pin()));
    // First, middle and last byte: a comparison that stopped early would miss the change at 31.
    for (std::size_t i : {0u, 15u, 31u}) {
        Pin other = pin;
        other[i] ^= 0x80;
        EXPECT_FALSE(pins_equal(pin, other)) << i;
    }
}
