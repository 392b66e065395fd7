// The seven JNI exports of orvel.brimlock.hostsync.NativeHostTls. Each runs on the calling
// thread; each failure becomes a Java exception (or leaves the pending one) and the default.
#include "base/failure_messages.hpp"
#include "base/limits.hpp"
#include "brimlock_host_tls_jni.h"

#include "jni_bridge/array_source.hpp"
#include "jni_bridge/jni_binding.hpp"
#include "jni_bridge/platform_key_binding.hpp"
#include "registry/registry.hpp"

#include <jni.h>

#include <algorithm>

namespace brimlock_host_tls::jni_bridge {

namespace {

// The cast keeps the bits, so a negative long lands above limits::last_handle: -1 becomes 2^64 - 1
// and cannot coincide with an issued handle.
std::uint64_t handle_key(jlong handle) {
    return static_cast<std::uint64_t>(handle);
}

// Three outcomes: a failure, an empty optional for a server that names no peer, or the pin to hold
// the peer to. A client must name its peer, so null fails there.
Result<std::optional<Pin>> expected_pin(JNIEnv* env, jboolean server, jbyteArray peer_pin) {
    if (peer_pin == nullptr) {
        // Only the lowest bit of the jboolean counts, so 2 reads as false. open() applies the same
        // test when it creates the session; the two must agree, or a client could get past the pin
        // requirement.
        if ((server & 1) == 0)
            return failures::client_needs_pin;
        return std::optional<Pin>{};
    }
    if (env->ExceptionCheck())
        return failures::jni_call_failed;
    auto copy = bytes(env, peer_pin, pin_size);
    if (!copy)
        return copy.failure();
    // bytes() has already refused more than 32 bytes, so this catches short pins: 33 bytes fail as
    // an oversized argument, 31 as failures::pin_not_sha256.
    if (copy->size() != pin_size)
        return failures::pin_not_sha256;
    Pin pin{};
    std::copy(copy->span().begin(), copy->span().end(), pin.begin());
    return std::optional<Pin>(pin);
}

// Runs use(source) over the checked array data: read in place, a record at a time, once the
// session is authenticated, when nothing can call back into Java; copied piece by piece before.
template <class Use>
Status with_input(JNIEnv* env, tls::Session& session, jbyteArray data, std::size_t limit,
                  ArraySource::Contents contents, Use use) {
    // A null or oversized array fails here, before use() runs and so before the session sees any
    // input.
    auto length = checked_length(env, data, limit);
    if (!length)
        return length.failure();
    // A known peer pin is the sign that the session is authenticated. The choice is made once per
    // call: a receive whose data completes the handshake keeps the copying source to its end, so
    // the signer may run at any point of it.
    if (session.peer_pin()) {
        PinnedSource source(env, data, *length);
        return use(source);
    }
    ArraySource source(env, data, *length, contents);
    return use(source);
}

// Checks the arguments in a fixed order (pin, public key, signer), and the first one that fails
// decides the exception. The session is opened last, so a rejected argument leaves no session
// behind.
Result<jlong> open(JNIEnv* env, jboolean server, jbyteArray local_spki, jobject signer,
                   jbyteArray peer_pin) {
    auto pin = expected_pin(env, server, peer_pin);
    if (!pin)
        return pin.failure();
    auto spki = bytes(env, local_spki, spki_size);
    if (!spki)
        return spki.failure();
    // A 92-byte key was already refused by bytes() as oversized; a 90-byte one gets this far and
    // fails as not canonical.
    auto local_key = parse_spki(spki->span());
    if (!local_key)
        return local_key.failure();
    auto key = platform_key(env, signer, std::move(local_key).value());
    if (!key)
        return key.failure();
    // local_key was moved into the platform key above, so the encoding comes from spki, which must
    // stay alive until this call returns.
    auto handle = open_session((server & 1) != 0, spki->span(), std::move(key).value(), *pin);
    if (!handle)
        return handle.failure();
    // Fits a jlong without loss, since handles end at limits::last_handle, the largest positive
    // long.
    return static_cast<jlong>(*handle);
}

} // namespace

} // namespace brimlock_host_tls::jni_bridge

using namespace brimlock_host_tls;
using namespace brimlock_host_tls::jni_bridge;

extern "C" {

// Returns 0 when it fails. Handles start at 1, so 0 never stands for a session.
JNIEXPORT jlong JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_open(JNIEnv* env, jclass,
                                                                        jboolean server,
                                                                        jbyteArray local_spki,
                                                                        jobject signer,
                                                                        jbyteArray peer_pin) {
    return guarded<jlong>(env, 0, [&] { return open(env, server, local_spki, signer, peer_pin); });
}

JNIEXPORT void JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_close(JNIEnv* env, jclass,
                                                                        jlong handle) {
    guarded_void(env, [&] { return close_session(handle_key(handle)); });
}

JNIEXPORT void JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_send(JNIEnv* env, jclass,
                                                                       jlong handle,
                                                                       jbyteArray data) {
    // The layers nest in this order for a reason: guarded_void records the JNIEnv and turns
    // failures into exceptions, with_session finds the session, and only then can with_input pick
    // a source, because that depends on the session's state.
    guarded_void(env, [&] {
        return with_session(handle_key(handle), [&](tls::Session& session) -> Status {
            return with_input(env, session, data, limits::max_send, ArraySource::Contents::secret,
                              [&](tls::ByteSource& source) { return session.send(source); });
        });
    });
}

JNIEXPORT void JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_receive(JNIEnv* env, jclass,
                                                                          jlong handle,
                                                                          jbyteArray data) {
    guarded_void(env, [&] {
        return with_session(handle_key(handle), [&](tls::Session& session) -> Status {
            // The limit is 1 MiB plus 64 KiB, 1,114,112 bytes, so one whole result of the other
            // side's outbound fits. The contents are marked as ciphertext, so the copying source
            // skips its final wipe.
            return with_input(env, session, data, limits::max_receive,
                              ArraySource::Contents::ciphertext,
                              [&](tls::ByteSource& source) { return session.receive(source); });
        });
    });
}

JNIEXPORT jbyteArray JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_outbound(JNIEnv* env,
                                                                                 jclass,
                                                                                 jlong handle) {
    return guarded<jbyteArray>(env, nullptr, [&] {
        return with_session(handle_key(handle), [&](tls::Session& session) -> Result<jbyteArray> {
            auto pending = session.outbound();
            if (!pending)
                return pending.failure();
            // The session is told its output was taken only after the Java array holds a copy. If
            // the array cannot be made, output_taken() is not called and the failure goes to the
            // host.
            auto array = new_byte_array(env, *pending);
            if (array)
                session.output_taken();
            return array;
        });
    });
}

JNIEXPORT jbyteArray JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_plaintext(JNIEnv* env,
                                                                                  jclass,
                                                                                  jlong handle) {
    return guarded<jbyteArray>(env, nullptr, [&] {
        return with_session(handle_key(handle), [&](tls::Session& session) -> Result<jbyteArray> {
            // With nothing undelivered the host gets an empty array, not null; null comes from the
            // failure path.
            auto& buffer = session.plaintext();
            // unread is a view into the session's buffer, so it must be copied before consume().
            // consume() gets the size of this same view, so exactly the bytes that were copied are
            // dropped.
            auto unread = buffer.unread().first(
                std::min(buffer.undelivered(), limits::max_buffered_plaintext));
            auto array = new_byte_array(env, unread);
            // Wiped only once the bytes are safely in the Java array.
            if (array)
                buffer.consume(unread.size());
            return array;
        });
    });
}

JNIEXPORT jbyteArray JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_peerPin(JNIEnv* env, jclass,
                                                                                jlong handle) {
    return guarded<jbyteArray>(env, nullptr, [&] {
        return with_session(handle_key(handle), [&](tls::Session& session) -> Result<jbyteArray> {
            const auto& pin = session.peer_pin();
            // No pin yet is a success, not a failure: the host gets null with no exception. The
            // cast gives the null the array type that the Result expects.
            if (!pin)
                return static_cast<jbyteArray>(nullptr);
            return new_byte_array(env, *pin);
        });
    });
}

} // extern "C"
