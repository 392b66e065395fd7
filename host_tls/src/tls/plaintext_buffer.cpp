/*
 * Keeps undelivered plaintext in one growing array, between read_pos_ and size_. append() hands
 * out room at the end for the caller to fill, drop_last() takes bytes back from that end, and
 * consume() advances the front. Bytes are zeroed as they are given up, and an append may move the
 * rest, so earlier spans must not be used after it.
 */
#include "tls/plaintext_buffer.hpp"
#include "base/failure_messages.hpp"
#include "tls/record_format.hpp"

#include <gnutls/gnutls.h>

#include <algorithm>
#include <cstring>

namespace brimlock_host_tls::tls {

PlaintextBuffer::~PlaintextBuffer() {
    if (data_)
        gnutls_memset(data_.get(), 0, capacity_);
}

void PlaintextBuffer::reserve(std::size_t wanted) {
    if (wanted <= capacity_)
        return;
    // Doubling keeps small sessions small; the limit caps the allocation.
    std::size_t grown = std::max(capacity_ * 2, max_record_plaintext);
    grown = std::min(std::max(grown, wanted), limits::max_buffered_plaintext);
    auto bigger = std::make_unique<std::uint8_t[]>(grown);
    if (data_) {
        // Copies from offset 0, delivered part included, so read_pos_ stays valid in the new
        // array.
        std::memcpy(bigger.get(), data_.get(), size_);
        gnutls_memset(data_.get(), 0, capacity_);
    }
    data_ = std::move(bigger);
    capacity_ = grown;
}

Result<std::span<std::uint8_t>> PlaintextBuffer::append(std::size_t n) {
    if (!fits(n))
        return failures::excess_plaintext;
    // With size_ 100 and read_pos_ 60, bytes 60 to 99 move to 0 to 39 and 40 to 99 are zeroed. The
    // ranges may overlap, hence memmove.
    if (n > limits::max_buffered_plaintext - size_) {
        // Move the undelivered bytes to the front and wipe what they vacated.
        const std::size_t keep = undelivered();
        std::memmove(data_.get(), data_.get() + read_pos_, keep);
        gnutls_memset(data_.get() + keep, 0, size_ - keep);
        size_ = keep;
        read_pos_ = 0;
    }
    reserve(size_ + n);
    std::span<std::uint8_t> room(data_.get() + size_, n);
    size_ += n;
    return room;
}

void PlaintextBuffer::drop_last(std::size_t n) {
    n = std::min(n, undelivered());
    if (n > 0)
        gnutls_memset(data_.get() + size_ - n, 0, n);
    size_ -= n;
    // Nothing undelivered is left, and consume() has already wiped what lies before read_pos_.
    if (read_pos_ == size_) {
        size_ = 0;
        read_pos_ = 0;
    }
}

void PlaintextBuffer::consume(std::size_t n) {
    n = std::min(n, undelivered());
    if (n > 0)
        gnutls_memset(data_.get() + read_pos_, 0, n);
    read_pos_ += n;
    if (read_pos_ == size_) {
        size_ = 0;
        read_pos_ = 0;
    }
}

} // namespace brimlock_host_tls::tls
