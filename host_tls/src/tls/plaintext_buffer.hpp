// Decrypted application data waiting for the host; wiped wherever bytes leave it.
#pragma once

#include "base/failure.hpp"
#include "base/limits.hpp"

#include <cstdint>
#include <memory>
#include <span>

namespace brimlock_host_tls::tls {

class PlaintextBuffer {
public:
    PlaintextBuffer() = default;
    PlaintextBuffer(const PlaintextBuffer&) = delete;
    PlaintextBuffer& operator=(const PlaintextBuffer&) = delete;
    ~PlaintextBuffer();

    std::size_t size() const { return size_; }
    std::size_t read_pos() const { return read_pos_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t undelivered() const { return size_ - read_pos_; }

    // Room for n more bytes, compacting only when appending would pass the limit. Fails with
    // "unauthenticated or excess plaintext" when even the undelivered bytes leave no room.
    Result<std::span<std::uint8_t>> append(std::size_t n);

    // Whether append(n) would succeed.
    bool fits(std::size_t n) const { return n <= limits::max_buffered_plaintext - undelivered(); }

    // Wipes the last n appended bytes and takes them off again (n <= undelivered()).
    void drop_last(std::size_t n);

    // The undelivered bytes, for the host to copy out before consume().
    std::span<const std::uint8_t> unread() const {
        return {data_.get() + read_pos_, undelivered()};
    }

    // Wipes the first n undelivered bytes and moves past them; an emptied buffer starts over at
    // 0 and keeps its memory.
    void consume(std::size_t n);

private:
    void reserve(std::size_t wanted);

    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t read_pos_ = 0;
};

} // namespace brimlock_host_tls::tls
