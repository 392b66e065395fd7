// The JNI binding layer: every JNI call of the bridge goes through here, and every JNI error
// becomes the Failure "host TLS JNI call failed".
#pragma once

#include "base/failure.hpp"
#include "base/failure_messages.hpp"

#include <jni.h>

#include <cstdint>
#include <exception>
#include <span>
#include <vector>

namespace brimlock_host_tls::jni_bridge {

// The JNIEnv of the export running on this thread, for the host signer's callback.
JNIEnv* current_env();

// Marks the export in progress on this thread for as long as it lives.
class CallScope {
public:
    explicit CallScope(JNIEnv* env);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    JNIEnv* previous_;
};

// A native copy of Java bytes that is overwritten with zeros when it goes.
class WipedBytes {
public:
    WipedBytes() = default;
    explicit WipedBytes(std::size_t n) : bytes_(n) {}
    WipedBytes(WipedBytes&&) = default;
    WipedBytes& operator=(WipedBytes&&) = default;
    ~WipedBytes();
    std::span<const std::uint8_t> span() const { return bytes_; }
    std::uint8_t* data() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// The length of an array argument: null or longer than limit is "missing or oversized TLS
// argument"; a pending exception is a JNI failure.
Result<std::size_t> checked_length(JNIEnv* env, jbyteArray array, std::size_t limit);

// Copies a Java array after checking it: null or longer than limit is "missing or oversized TLS
// argument" (checked before anything is copied); a pending exception is a JNI failure.
Result<WipedBytes> bytes(JNIEnv* env, jbyteArray array, std::size_t limit);

// A new Java array holding exactly these bytes.
Result<jbyteArray> new_byte_array(JNIEnv* env, std::span<const std::uint8_t> bytes);

// Turns a failure into the Java exception of this call: a pending exception stays as it is,
// otherwise a RuntimeException "brimlock_host_tls: <message>".
void throw_failure(JNIEnv* env, std::string_view message) noexcept;

// The frame of every export: runs body() -> Result<T>, converts a Failure or an internal fault
// into a Java exception and returns fallback then.
template <typename T, typename Body>
T guarded(JNIEnv* env, T fallback, Body&& body) noexcept {
    try {
        CallScope scope(env);
        auto result = body();
        if (result)
            return std::move(result).value();
        throw_failure(env, result.failure().message());
    } catch (const std::exception& fault) {
        throw_failure(env, fault.what());
    } catch (...) {
        throw_failure(env, failures::internal_fault.message());
    }
    return fallback;
}

template <typename Body>
void guarded_void(JNIEnv* env, Body&& body) noexcept {
    try {
        CallScope scope(env);
        auto result = body();
        if (!result)
            throw_failure(env, result.failure().message());
    } catch (const std::exception& fault) {
        throw_failure(env, fault.what());
    } catch (...) {
        throw_failure(env, failures::internal_fault.message());
    }
}

} // namespace brimlock_host_tls::jni_bridge
