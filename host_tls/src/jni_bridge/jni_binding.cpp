/*
 * Moves bytes between Java arrays and native memory, remembers which JNIEnv the current thread's
 * export runs with, and raises the Java exception for a failed call. bytes() relies on
 * checked_length() for its checks. An exception may be pending before or after a JNI call, and
 * most JNI functions must not be called while one is, so the helpers test for it on both sides.
 */
#include "jni_bridge/jni_binding.hpp"

#include <gnutls/gnutls.h>

#include <string>

namespace brimlock_host_tls::jni_bridge {

namespace {
// Per thread, because a JNIEnv is valid only on its own thread. Null while no export runs on this
// thread.
thread_local JNIEnv* call_env = nullptr;
constexpr char tag[] = "brimlock_host_tls: ";
} // namespace

Result<std::size_t> checked_length(JNIEnv* env, jbyteArray array, std::size_t limit) {
    if (array == nullptr)
        return failures::bad_argument;
    if (env->ExceptionCheck())
        return failures::jni_call_failed;
    const jsize length = env->GetArrayLength(array);
    // A length equal to limit passes; the negative test comes first because the cast would turn -1
    // into a huge size.
    if (length < 0 || static_cast<std::size_t>(length) > limit)
        return failures::bad_argument;
    return static_cast<std::size_t>(length);
}

JNIEnv* current_env() {
    return call_env;
}

// Saving the previous value makes scopes nest: when a host signer calls back into the bridge, the
// inner export's end restores the outer one's JNIEnv.
CallScope::CallScope(JNIEnv* env) : previous_(call_env) {
    call_env = env;
}
CallScope::~CallScope() {
    call_env = previous_;
}

WipedBytes::~WipedBytes() {
    // A moved-from copy has an empty vector, so only the final owner wipes.
    if (!bytes_.empty())
        gnutls_memset(bytes_.data(), 0, bytes_.size());
}

Result<WipedBytes> bytes(JNIEnv* env, jbyteArray array, std::size_t limit) {
    auto length = checked_length(env, array, limit);
    if (!length)
        return length.failure();
    WipedBytes copy(*length);
    if (*length > 0)
        env->GetByteArrayRegion(array, 0, static_cast<jsize>(*length),
                                reinterpret_cast<jbyte*>(copy.data()));
    if (env->ExceptionCheck())
        return failures::jni_call_failed;
    return copy;
}

Result<jbyteArray> new_byte_array(JNIEnv* env, std::span<const std::uint8_t> bytes) {
    if (env->ExceptionCheck())
        return failures::jni_call_failed;
    jbyteArray array = env->NewByteArray(static_cast<jsize>(bytes.size()));
    if (array == nullptr || env->ExceptionCheck())
        return failures::jni_call_failed;
    if (!bytes.empty())
        env->SetByteArrayRegion(array, 0, static_cast<jsize>(bytes.size()),
                                reinterpret_cast<const jbyte*>(bytes.data()));
    if (env->ExceptionCheck()) {
        env->DeleteLocalRef(array);
        return failures::jni_call_failed;
    }
    return array;
}

void throw_failure(JNIEnv* env, std::string_view message) noexcept {
    try {
        // An exception already pending, typically the host signer's own, is the one the host
        // must see.
        if (env->ExceptionCheck())
            return;
        // When the class cannot be found, the JVM has raised its own error, and that stays pending
        // instead.
        jclass runtime = env->FindClass("java/lang/RuntimeException");
        if (runtime == nullptr)
            return;
        // Builds a std::string because ThrowNew needs a terminating zero, which a string_view does
        // not promise. The allocation may throw, hence the catch below.
        std::string text = tag;
        text.append(message);
        (void)env->ThrowNew(runtime, text.c_str());
        env->DeleteLocalRef(runtime);
    } catch (...) {
        // Nothing more can be reported; the export still returns its default.
    }
}

} // namespace brimlock_host_tls::jni_bridge
