// Binds the host's signer object to a PlatformKey.
#pragma once

#include "base/failure.hpp"
#include "base/public_key.hpp"
#include "signer/platform_key.hpp"

#include <jni.h>

namespace brimlock_host_tls::jni_bridge {

// Checks that signer has an instance method "sign" of descriptor ([B)[B and holds one global
// reference to it for as long as any copy of the key lives. Every failure is a JNI failure.
Result<signer::PlatformKey> platform_key(JNIEnv* env, jobject signer, PublicKey local_key);

} // namespace brimlock_host_tls::jni_bridge
