// Input a session reads in pieces, so the caller's bytes can be copied in a little at a time and
// each piece is still in cache when the engine uses it.
#pragma once

#include "base/failure.hpp"
#include "tls/record_format.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace brimlock_host_tls::tls {

// The most a session asks for at once: one whole record, header included.
inline constexpr std::size_t max_piece = max_record_size;

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Bytes not yet consumed.
    virtual std::size_t size() const = 0;

    // The next n bytes in one piece (n <= size()), without consuming them; valid until the next
    // peek() or consume().
    virtual Result<std::span<const std::uint8_t>> peek(std::size_t n) = 0;

    // Drops the next n bytes (n <= size()).
    virtual void consume(std::size_t n) = 0;
};

// Bytes already in memory: every piece is a view of them.
class SpanSource final : public ByteSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t size() const override { return bytes_.size(); }
    Result<std::span<const std::uint8_t>> peek(std::size_t n) override { return bytes_.first(n); }
    void consume(std::size_t n) override { bytes_ = bytes_.subspan(n); }

private:
    std::span<const std::uint8_t> bytes_;
};

} // namespace brimlock_host_tls::tls
