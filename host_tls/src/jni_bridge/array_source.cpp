/*
 * Feeds a Java byte array to a session in pieces. peek(n) shows the next n bytes without moving
 * on; consume(n) moves the offset past them, and size() is what remains. One source copies into
 * its own buffer, the other hands out a pointer into the array, so either way a span from peek()
 * holds only until the next consume().
 */
#include "jni_bridge/array_source.hpp"
#include "base/failure_messages.hpp"

#include "jni_bridge/jni_binding.hpp"

#include <gnutls/gnutls.h>

#include <algorithm>
#include <cstring>

namespace brimlock_host_tls::jni_bridge {

ArraySource::~ArraySource() {
    // used_ and not held_: consume() lowers held_ but leaves the old bytes in the buffer.
    if (contents_ == Contents::secret && used_ > 0)
        gnutls_memset(buffer_.data(), 0, used_);
}

Result<std::span<const std::uint8_t>> ArraySource::peek(std::size_t n) {
    if (n > buffer_.size() || n > size())
        return failures::internal_fault;
    // Fetches only the missing tail: with 100 bytes held and n at 300, 200 bytes are read from
    // array index offset_ + 100.
    if (n > held_) {
        if (env_->ExceptionCheck())
            return failures::jni_call_failed;
        env_->GetByteArrayRegion(array_, static_cast<jsize>(offset_ + held_),
                                 static_cast<jsize>(n - held_),
                                 reinterpret_cast<jbyte*>(buffer_.data() + held_));
        if (env_->ExceptionCheck())
            return failures::jni_call_failed;
        held_ = n;
        used_ = std::max(used_, held_);
    }
    return std::span<const std::uint8_t>(buffer_.data(), n);
}

void ArraySource::consume(std::size_t n) {
    n = std::min(n, size());
    const std::size_t dropped = std::min(n, held_);
    // Sessions consume what they peeked, so nothing is usually left to move.
    std::memmove(buffer_.data(), buffer_.data() + dropped, held_ - dropped);
    held_ -= dropped;
    offset_ += n;
}

Result<std::span<const std::uint8_t>> PinnedSource::peek(std::size_t n) {
    if (n > size())
        return failures::internal_fault;
    // A second peek() before consume() reuses the pin.
    if (data_ == nullptr) {
        data_ = static_cast<const std::uint8_t*>(env_->GetPrimitiveArrayCritical(array_, nullptr));
        if (data_ == nullptr)
            return failures::jni_call_failed;
    }
    return std::span<const std::uint8_t>(data_ + offset_, n);
}

void PinnedSource::consume(std::size_t n) {
    unpin();
    offset_ += std::min(n, size());
}

void PinnedSource::unpin() {
    // Read only: a copy the JVM may have made need not be written back.
    if (data_ != nullptr)
        env_->ReleasePrimitiveArrayCritical(array_, const_cast<std::uint8_t*>(data_), JNI_ABORT);
    data_ = nullptr;
}

} // namespace brimlock_host_tls::jni_bridge
