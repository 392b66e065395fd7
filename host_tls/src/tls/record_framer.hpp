// Splits the peer's byte stream into whole TLS records, one at a time, so the engine only ever
// sees complete records. A record whose end has not arrived yet is kept here until a later
// receive brings the rest.
#pragma once

#include "base/failure.hpp"
#include "tls/byte_source.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace brimlock_host_tls::tls {

class RecordFramer {
public:
    struct Frame {
        enum class Kind {
            record,    // a whole record, header included
            need_more, // the input ended inside a record, which is kept until the rest comes
            too_long,  // the header announces more than a TLS record may hold
        };
        Kind kind;
        // The record, for Kind::record: a view of the input or of the kept bytes, valid until
        // the input is next peeked or consumed, or until release().
        std::span<const std::uint8_t> record;
        // How many input bytes the frame took (those of the record, or those now kept).
        std::size_t used;
    };

    RecordFramer() = default;
    RecordFramer(const RecordFramer&) = delete;
    RecordFramer& operator=(const RecordFramer&) = delete;
    ~RecordFramer();

    // Frames the next record from the front of input. Consumes nothing: the caller consumes
    // Frame::used bytes once it is done with the record. Fails only as input.peek() fails.
    Result<Frame> frame(ByteSource& input);

    // Once a record is processed: forgets the kept bytes it was made of, if any.
    void release();

private:
    // The length the kept bytes must reach: a header first, then the record it announces.
    std::size_t wanted() const;
    Result<Frame> continue_kept(ByteSource& input);

    std::vector<std::uint8_t> kept_;
};

} // namespace brimlock_host_tls::tls
