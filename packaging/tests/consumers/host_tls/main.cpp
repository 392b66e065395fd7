// Resolves the bridge's JNI entry points from the installed library; no JVM is started.
#include <brimlock_host_tls_jni.h>

#include <cstdio>

int main() {
    const void* entry_points[] = {
        reinterpret_cast<const void*>(&Java_orvel_brimlock_hostsync_NativeHostTls_open),
        reinterpret_cast<const void*>(&Java_orvel_brimlock_hostsync_NativeHostTls_close),
        reinterpret_cast<const void*>(&Java_orvel_brimlock_hostsync_NativeHostTls_send),
        reinterpret_cast<const void*>(&Java_orvel_brimlock_hostsync_NativeHostTls_receive),
        reinterpret_cast<const void*>(&Java_orvel_brimlock_hostsync_NativeHostTls_outbound),
        reinterpret_cast<const void*>(&Java_orvel_brimlock_hostsync_NativeHostTls_plaintext),
        reinterpret_cast<const void*>(&Java_orvel_brimlock_hostsync_NativeHostTls_peerPin),
    };
    for (const void* entry : entry_points) {
        if (entry == nullptr) {
            std::puts("host TLS bridge: entry point missing");
            return 1;
        }
    }
    std::puts("host TLS bridge: seven JNI entry points linked");
    return 0;
}
