/* The JNI entry points of libbrimlock_host_tls, the native side of the Java class
 * orvel.brimlock.hostsync.NativeHostTls. The JVM binds them by name; this header is for hosts
 * that embed a JVM and want the prototypes checked. */
#ifndef BRIMLOCK_HOST_TLS_JNI_H
#define BRIMLOCK_HOST_TLS_JNI_H

#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the calls by which Java code drives a TLS session held on the native side: open returns
   a jlong handle, and the other entry points take that handle to say which session they mean. Data
   crosses only as byte arrays, with no socket or stream in the signatures, so moving bytes between
   the peers is left to the caller. Each name spells out package, class and method, so a rename on
   one side must be made on the other too, or the JVM cannot link the method. */
JNIEXPORT jlong JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_open(
    JNIEnv* env, jclass receiver, jboolean server, jbyteArray local_spki, jobject platform_signer,
    jbyteArray peer_pin);
/* The receiver is a jclass, as in all these prototypes, which makes the Java methods static: the
   handle alone ties a call to its session. */
JNIEXPORT void JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_close(JNIEnv* env,
                                                                        jclass receiver,
                                                                        jlong handle);
JNIEXPORT void JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_send(JNIEnv* env, jclass receiver,
                                                                       jlong handle,
                                                                       jbyteArray data);
JNIEXPORT void JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_receive(JNIEnv* env,
                                                                          jclass receiver,
                                                                          jlong handle,
                                                                          jbyteArray data);
/* receive returns nothing, so what it produced is fetched separately, here and through plaintext. */
JNIEXPORT jbyteArray JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_outbound(JNIEnv* env,
                                                                                 jclass receiver,
                                                                                 jlong handle);
JNIEXPORT jbyteArray JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_plaintext(JNIEnv* env,
                                                                                  jclass receiver,
                                                                                  jlong handle);
JNIEXPORT jbyteArray JNICALL Java_orvel_brimlock_hostsync_NativeHostTls_peerPin(JNIEnv* env,
                                                                                jclass receiver,
                                                                                jlong handle);

#ifdef __cplusplus
}
#endif

#endif
