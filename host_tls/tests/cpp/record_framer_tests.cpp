/*
 * Checks that the framer finds the same records wherever the input is cut, and that it refuses an
 * oversized length from the header alone. frame_all plays the receiving side and condenses a run
 * into a string of letters, a list of byte counts and the records, which the tests compare with
 * hand-worked values.
 */
#include "tls/record_framer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brimlock_host_tls;
using Bytes = std::vector<std::uint8_t>;
using Kind = tls::RecordFramer::Frame::Kind;

namespace {

// Fills the whole buffer, then overwrites the five header bytes; the length is big-endian, so a
// body of 300 gives 0x01, 0x2c.
Bytes record_of(std::size_t body, std::uint8_t fill) {
    Bytes r(5 + body, fill);
    r[0] = 0x17;
    r[1] = 0x03;
    r[2] = 0x03;
    r[3] = static_cast<std::uint8_t>(body >> 8);
    r[4] = static_cast<std::uint8_t>(body);
    return r;
}

// Feeds the pieces in turn, as receive does, and notes every frame: its kind, the bytes it took
// and, for a record, the record itself.
struct Seen {
    // One letter per frame call: R for a complete record, M for need_more, L for too_long.
    std::string kinds;
    std::vector<std::size_t> used;
    std::vector<Bytes> records;
};

Seen frame_all(const std::vector<Bytes>& pieces) {
    tls::RecordFramer framer;
    Seen seen;
    for (const Bytes& piece : pieces) {
        tls::SpanSource input(piece);
        while (input.size() > 0) {
            auto frame = framer.frame(input);
            EXPECT_TRUE(frame.ok());
            seen.used.push_back(frame->used);
            // Ends the run at once, leaving this input unconsumed and later pieces unfed.
            if (frame->kind == Kind::too_long) {
                seen.kinds += "L";
                return seen;
            }
            input.consume(frame->used);
            if (frame->kind == Kind::need_more) {
                seen.kinds += "M";
                // need_more must have taken the whole rest of the piece; the framer carries the
                // partial record over to the next one.
                EXPECT_EQ(input.size(), 0u);
                continue;
            }
            seen.kinds += "R";
            // Copied out before release, so the comparison never depends on the framer's storage
            // afterwards.
            seen.records.emplace_back(frame->record.begin(), frame->record.end());
            framer.release();
        }
    }
    return seen;
}

TEST(TlsRecordFramer, FramesWholeRecordsHoweverTheInputIsCut) {
    const Bytes a = record_of(300, 0xaa);
    const Bytes empty = record_of(0, 0);
    // 16640 is 16384 + 256, the largest body a TLS 1.3 protected record may have.
    const Bytes largest = record_of(16640, 0xcc);
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    auto cut = [](const Bytes& b, std::size_t from, std::size_t to) {
        return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                     b.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const Bytes ab = cat({a, empty, largest});
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;
        std::string kinds;
        // Counts bytes taken from the current piece, not record sizes. In the last case the
        // 207-byte second piece gives 205 to finish a and 2 to start the empty record, whose other
        // 3 come from the third piece.
        std::vector<std::size_t> used;
    };
    const std::vector<Case> cases = {
        {"three whole records in one input", {ab}, "RRR", {305, 5, 16645}},
        {"header cut after two bytes", {cut(a, 0, 2), cut(a, 2, 305)}, "MR", {2, 303}},
        {"cut right after the header", {cut(a, 0, 5), cut(a, 5, 305)}, "MR", {5, 300}},
        {"one byte at a time through an empty record",
         {cut(empty, 0, 1), cut(empty, 1, 2), cut(empty, 2, 3), cut(empty, 3, 4), cut(empty, 4, 5)},
         "MMMMR",
         {1, 1, 1, 1, 1}},
        {"the end of one record and the start of the next",
         {cut(ab, 0, 100), cut(ab, 100, 307), cut(ab, 307, ab.size())},
         "MRMRR",
         {100, 205, 2, 3, 16645}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen seen = frame_all(c.pieces);
        EXPECT_EQ(seen.kinds, c.kinds);
        EXPECT_EQ(seen.used, c.used);
        // Joined records must equal the joined pieces, headers included, so no byte is lost,
        // repeated or reordered.
        Bytes joined;
        for (const auto& r : seen.records)
            joined.insert(joined.end(), r.begin(), r.end());
        Bytes sent;
        for (const auto& p : c.pieces)
            sent.insert(sent.end(), p.begin(), p.end());
        EXPECT_EQ(joined, sent);
    }
}

TEST(TlsRecordFramer, ARecordLongerThanTlsAllowsIsTooLongAsSoonAsItsHeaderIsThere) {
    const Bytes header = {0x17, 0x03, 0x03, 0x41, 0x01}; // 16641 bytes of body
    EXPECT_EQ(frame_all({header}).kinds, "L");
    // The first three bytes lack the length, hence M; the next two complete it as 0x4101, and L
    // follows although hardly any body has arrived.
    EXPECT_EQ(frame_all({Bytes(header.begin(), header.begin() + 3), Bytes{0x41, 0x01, 0}}).kinds,
              "ML");
}

} // namespace
