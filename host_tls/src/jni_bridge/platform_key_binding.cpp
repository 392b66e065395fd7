/*
 * Turns a Java signer object into a signer::PlatformKey whose signing function calls back into
 * Java. platform_key() checks the object and takes a global reference, which the signing function
 * then owns. Each signature goes through call_signer(), which finds the thread's JNIEnv, calls the
 * method inside a local frame and copies the answer into native memory. The JavaVM is kept rather
 * than the JNIEnv, since a JNIEnv belongs to one thread.
 */
#include "jni_bridge/platform_key_binding.hpp"

#include "base/limits.hpp"
#include "jni_bridge/jni_binding.hpp"

#include <memory>

namespace brimlock_host_tls::jni_bridge {

namespace {

constexpr char sign_name[] = "sign";
// Takes a byte[] and returns a byte[]; it must match the Java method exactly, or the lookup fails.
constexpr char sign_descriptor[] = "([B)[B";

// One JVM global reference, deleted through the JVM when the last owner lets go.
class GlobalRef {
public:
    GlobalRef(JavaVM* vm, jobject ref) : vm_(vm), ref_(ref) {}
    // A copy would delete the same global reference twice.
    GlobalRef(const GlobalRef&) = delete;
    GlobalRef& operator=(const GlobalRef&) = delete;
    ~GlobalRef() {
        // The last owner may let go outside an export, where current_env() is null, so the JVM is
        // asked for this thread's JNIEnv.
        JNIEnv* env = current_env();
        if (env == nullptr &&
            vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK)
            return; // a thread the JVM does not know cannot release it; never attach one
        env->DeleteGlobalRef(ref_);
    }
    jobject get() const { return ref_; }
    JavaVM* vm() const { return vm_; }

private:
    JavaVM* vm_;
    jobject ref_;
};

// Pops on every way out, so the call into Java leaves no local references behind.
class LocalFrame {
public:
    explicit LocalFrame(JNIEnv* env) : env_(env), pushed_(env->PushLocalFrame(8) == 0) {}
    ~LocalFrame() {
        // Popping after a failed push would remove the caller's frame and the references in it.
        if (pushed_)
            env_->PopLocalFrame(nullptr);
    }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;
    bool pushed() const { return pushed_; }

private:
    JNIEnv* env_;
    bool pushed_;
};

// The method, looked up afresh; a missing one clears the JVM's NoSuchMethodError.
jmethodID find_sign(JNIEnv* env, jobject target) {
    jclass type = env->GetObjectClass(target);
    if (type == nullptr)
        return nullptr;
    jmethodID method = env->GetMethodID(type, sign_name, sign_descriptor);
    // With the error cleared, the caller's own failure becomes the exception the host sees.
    if (method == nullptr)
        env->ExceptionClear();
    env->DeleteLocalRef(type);
    return method;
}

// Calls signer.sign(message) on this thread. A Java exception it throws stays pending, to become
// the exception of the bridge call in progress.
Result<std::vector<std::uint8_t>> call_signer(const GlobalRef& signer,
                                              std::span<const std::uint8_t> message) {
    JNIEnv* env = current_env();
    if (env == nullptr &&
        signer.vm()->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK)
        return failures::jni_call_failed;
    if (env->ExceptionCheck())
        return failures::jni_call_failed;
    // Opened before the first local reference is made. The result is a native vector, so nothing
    // has to outlive the frame.
    LocalFrame frame(env);
    if (!frame.pushed())
        return failures::jni_call_failed;
    auto argument = new_byte_array(env, message);
    if (!argument)
        return argument.failure();
    jmethodID sign = find_sign(env, signer.get());
    if (sign == nullptr)
        return failures::jni_call_failed;
    jobject answer = env->CallObjectMethod(signer.get(), sign, *argument);
    // Tested before the null check: a signer that throws also yields null, and its exception must
    // win over failures::bad_argument.
    if (env->ExceptionCheck())
        return failures::jni_call_failed;
    if (answer == nullptr)
        return failures::bad_argument;
    jclass byte_array = env->FindClass("[B");
    if (byte_array == nullptr || !env->IsInstanceOf(answer, byte_array)) {
        env->ExceptionClear();
        return failures::jni_call_failed;
    }
    auto signature = static_cast<jbyteArray>(answer);
    const jsize length = env->GetArrayLength(signature);
    // The bound is 2 + 2 * 35 = 72 bytes, checked before the copy is allocated: 72 pass, 73 are
    // refused. An empty array passes here and gives an empty signature.
    if (length < 0 || static_cast<std::size_t>(length) > limits::max_signature_size)
        return failures::bad_argument;
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(length));
    if (length > 0)
        env->GetByteArrayRegion(signature, 0, length, reinterpret_cast<jbyte*>(copy.data()));
    if (env->ExceptionCheck())
        return failures::jni_call_failed;
    return copy;
}

} // namespace

Result<signer::PlatformKey> platform_key(JNIEnv* env, jobject signer, PublicKey local_key) {
    if (signer == nullptr || env->ExceptionCheck())
        return failures::jni_call_failed;
    // The method is looked up here only to make a signer without it fail at once rather than at
    // the first signature; call_signer() looks it up again for each call.
    if (find_sign(env, signer) == nullptr)
        return failures::jni_call_failed;
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) != JNI_OK || vm == nullptr)
        return failures::jni_call_failed;
    if (env->ExceptionCheck())
        return failures::jni_call_failed;
    // signer is a local reference that ends with this JNI call, while the key is used in later
    // ones.
    jobject global = env->NewGlobalRef(signer);
    if (global == nullptr)
        return failures::jni_call_failed;
    // Copies of the lambda share this one reference, and the last to go deletes it.
    auto ref = std::make_shared<const GlobalRef>(vm, global);
    return signer::PlatformKey::make(
        std::move(local_key),
        [ref](std::span<const std::uint8_t> message) { return call_signer(*ref, message); });
}

} // namespace brimlock_host_tls::jni_bridge
