package orvel.brimlock.hostsync;

import java.io.File;

/**
 * The host side of the native TLS bridge: pinned raw-public-key TLS 1.3 sessions that move only
 * bytes. The caller owns the sockets and the private key; see each method for its part of the
 * contract. Any exception ends the session: call {@link #close} once for every handle that
 * {@link #open} returned, also after failures.
 */
public final class NativeHostTls {
    /**
     * The system property that names the library file by absolute path, for example {@code
     * -Dorvel.brimlock.hostsync.library=/opt/brimlock/lib/libbrimlock_host_tls.so}. Without it
     * the library is loaded by name from {@code java.library.path}.
     */
    public static final String LIBRARY_PROPERTY = "orvel.brimlock.hostsync.library";

    private static final String LIBRARY_NAME = "brimlock_host_tls";

    static {
        loadLibrary();
    }

    private NativeHostTls() {}

    // A property that is set is the host's choice: its failure is reported, never replaced by a
    // library of the same name found elsewhere.
    private static void loadLibrary() {
        String path = System.getProperty(LIBRARY_PROPERTY);
        if (path != null) {
            if (!new File(path).isAbsolute()) {
                throw new UnsatisfiedLinkError("cannot load the Brimlock host TLS library: "
                    + LIBRARY_PROPERTY + " must be an absolute path, not \"" + path + "\"");
            }
            try {
                System.load(path);
            } catch (UnsatisfiedLinkError e) {
                throw loadFailure("tried " + path + " (from " + LIBRARY_PROPERTY + ")", e);
            }
            return;
        }
        try {
            System.loadLibrary(LIBRARY_NAME);
        } catch (UnsatisfiedLinkError e) {
            throw loadFailure("tried " + System.mapLibraryName(LIBRARY_NAME)
                + " on java.library.path " + System.getProperty("java.library.path")
                + "; set " + LIBRARY_PROPERTY + " to the library's absolute path", e);
        }
    }

    private static UnsatisfiedLinkError loadFailure(String tried, UnsatisfiedLinkError cause) {
        UnsatisfiedLinkError failure = new UnsatisfiedLinkError(
            "cannot load the Brimlock host TLS library: " + tried + ": " + cause.getMessage());
        failure.initCause(cause);
        return failure;
    }

    /**
     * Opens a session. {@code localSpki} is the local 91-byte P-256 SubjectPublicKeyInfo;
     * {@code platformSigner} has an instance method {@code byte[] sign(byte[])} returning a DER
     * ECDSA-SHA256 signature made with the matching private key; {@code peerPin} is SHA-256 of the
     * peer's SubjectPublicKeyInfo (a server may pass null to accept any client).
     */
    public static native long open(
        boolean server, byte[] localSpki, Object platformSigner, byte[] peerPin);

    /** Discards the session; no close_notify is sent. */
    public static native void close(long handle);

    /** Encrypts application data (at most 1048576 bytes) once the peer is authenticated. */
    public static native void send(long handle, byte[] data);

    /** Takes ciphertext received from the peer (at most 1114112 bytes per call). */
    public static native void receive(long handle, byte[] data);

    /** Ciphertext to transmit, in order; empty when nothing is pending. */
    public static native byte[] outbound(long handle);

    /** Decrypted application data received so far; empty when nothing is buffered. */
    public static native byte[] plaintext(long handle);

    /** SHA-256 of the authenticated peer's SubjectPublicKeyInfo, or null before that. */
    public static native byte[] peerPin(long handle);
}
