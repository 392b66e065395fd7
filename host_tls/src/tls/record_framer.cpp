/*
 * Cuts one TLS record at a time from the input, copying only when it must. frame() returns a view
 * of the input if a whole record lies there and nothing is kept; otherwise continue_kept() gathers
 * bytes in kept_ across calls. After a record is processed the caller must call release(), or the
 * kept bytes would be framed again.
 */
#include "tls/record_framer.hpp"

#include "tls/record_format.hpp"

#include <gnutls/gnutls.h>

#include <algorithm>

namespace brimlock_host_tls::tls {

namespace {
// The length is big-endian in bytes 3 and 4: 0x01 0x2C means 300, so the record is 305 bytes with
// its header. Needs at least five bytes.
std::size_t record_size(std::span<const std::uint8_t> header) {
    return record_header_size + ((std::size_t{header[3]} << 8) | header[4]);
}
} // namespace

RecordFramer::~RecordFramer() {
    release();
}

std::size_t RecordFramer::wanted() const {
    return kept_.size() < record_header_size ? record_header_size : record_size(kept_);
}

Result<RecordFramer::Frame> RecordFramer::frame(ByteSource& input) {
    if (!kept_.empty() || input.size() < record_header_size)
        return continue_kept(input);
    auto header = input.peek(record_header_size);
    if (!header)
        return header.failure();
    const std::size_t size = record_size(*header);
    if (size > max_record_size)
        return Frame{Frame::Kind::too_long, {}, 0};
    if (input.size() < size)
        return continue_kept(input);
    // The common case: the whole record is in the input and is handed over as it lies.
    auto whole = input.peek(size);
    if (!whole)
        return whole.failure();
    return Frame{Frame::Kind::record, *whole, size};
}

Result<RecordFramer::Frame> RecordFramer::continue_kept(ByteSource& input) {
    std::size_t used = 0;
    // The target changes once the header is complete. With 3 bytes kept, the first pass takes 2;
    // if they announce 300, the next passes want 305 in all, and used ends at 302.
    for (;;) {
        const std::size_t want = wanted();
        if (want > max_record_size)
            return Frame{Frame::Kind::too_long, {}, used};
        if (kept_.size() == want)
            return Frame{Frame::Kind::record, kept_, used};
        const std::size_t n = std::min(want - kept_.size(), input.size() - used);
        if (n == 0)
            return Frame{Frame::Kind::need_more, {}, used};
        // Nothing is consumed yet, so the new bytes lie behind the ones already taken.
        auto piece = input.peek(used + n);
        if (!piece)
            return piece.failure();
        kept_.insert(kept_.end(), piece->begin() + static_cast<std::ptrdiff_t>(used), piece->end());
        used += n;
    }
}

void RecordFramer::release() {
    if (kept_.empty())
        return;
    // Wiped before clear(), which sets the size to 0.
    gnutls_memset(kept_.data(), 0, kept_.size());
    kept_.clear();
}

} // namespace brimlock_host_tls::tls
