// A checked Java array read one piece at a time into a buffer on the calling thread's stack, so
// a 1 MiB send or receive never takes a whole copy of the array, each piece is still in cache
// when the engine reads it, and a call made from inside another (a host signer calling back into
// the bridge) has a buffer of its own.
#pragma once

#include "base/failure.hpp"
#include "tls/byte_source.hpp"

#include <jni.h>

#include <array>
#include <cstdint>

namespace brimlock_host_tls::jni_bridge {

class ArraySource final : public tls::ByteSource {
public:
    // Application data is secret: each piece overwrites the last, and a secret source wipes all
    // of the buffer it used when it goes. Ciphertext is only overwritten.
    enum class Contents { secret, ciphertext };

    // array has passed checked_length(), which gave length.
    ArraySource(JNIEnv* env, jbyteArray array, std::size_t length, Contents contents)
        : env_(env), array_(array), length_(length), contents_(contents) {}
    ArraySource(const ArraySource&) = delete;
    ArraySource& operator=(const ArraySource&) = delete;
    ~ArraySource() override;

    std::size_t size() const override { return length_ - offset_; }
    Result<std::span<const std::uint8_t>> peek(std::size_t n) override;
    void consume(std::size_t n) override;

private:
    JNIEnv* env_;
    jbyteArray array_;
    std::size_t length_;
    Contents contents_;
    std::size_t offset_ = 0;                          // array index of the buffer's first byte
    std::size_t held_ = 0;                            // bytes of the array in the buffer
    std::size_t used_ = 0;                            // how much of the buffer pieces have filled
    std::array<std::uint8_t, tls::max_piece> buffer_; // left uninitialised: only held_ is read
};

// A checked Java array read in place, for a call that runs no Java code and makes no other JNI
// call while it reads: send and receive once a session is authenticated, since the host signer
// runs only during the handshake. Nothing is copied. The array is pinned only from a peek() to
// the next consume(), around one record, so the JVM's collector never waits for more than one
// record's encryption: pinned for a whole 1 MiB call, it held off collections for as long as the
// call took.
class PinnedSource final : public tls::ByteSource {
public:
    // array has passed checked_length(), which gave length.
    PinnedSource(JNIEnv* env, jbyteArray array, std::size_t length)
        : env_(env), array_(array), length_(length) {}
    PinnedSource(const PinnedSource&) = delete;
    PinnedSource& operator=(const PinnedSource&) = delete;
    ~PinnedSource() override { unpin(); }

    std::size_t size() const override { return length_ - offset_; }
    // Fails with "host TLS JNI call failed" when the JVM cannot pin the array.
    Result<std::span<const std::uint8_t>> peek(std::size_t n) override;
    void consume(std::size_t n) override;

private:
    void unpin();

    JNIEnv* env_;
    jbyteArray array_;
    std::size_t length_;
    std::size_t offset_ = 0;
    const std::uint8_t* data_ = nullptr; // the pinned array, while a piece is held
};

} // namespace brimlock_host_tls::jni_bridge
