package orvel.brimlock.hostsync;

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
     * the library is loaded by name from {@code java.library.path}. The class loads its library
     * when it is first used and throws {@link UnsatisfiedLinkError} naming what was tried when it
     * cannot; {@link HostTlsLibrary#isAvailable} tests for it without that.
     */
    public static final String LIBRARY_PROPERTY = "orvel.brimlock.hostsync.library";

    /**
     * The most application data one {@link #send} takes: 1 MiB. It is also the most decrypted
     * data a session holds, so one {@link #plaintext} call returns all that has arrived; a
     * {@link #receive} that would leave more undelivered fails the session.
     */
    public static final int MAX_SEND = 1 << 20;

    /**
     * The most ciphertext one {@link #receive} takes and one {@link #outbound} returns: a full
     * send with 64 KiB to spare for what TLS adds around the data and for the handshake and
     * key-update messages beside it.
     */
    public static final int MAX_RECEIVE = MAX_SEND + (64 << 10);

    static {
        HostTlsLibrary.load();
        bind("open", () -> open(false, null, null, null));
        bind("close", () -> close(0));
        bind("send", () -> send(0, null));
        bind("receive", () -> receive(0, null));
        bind("outbound", () -> outbound(0));
        bind("plaintext", () -> plaintext(0));
        bind("peerPin", () -> peerPin(0));
    }

    private NativeHostTls() {}

    // The JVM links a native method at its first call: call each once now, with arguments it
    // refuses before touching any session (no handle is 0), so that a library that loads but is
    // not this class's fails here, naming the file, rather than at some later call.
    private static void bind(String method, Runnable refusedCall) {
        try {
            refusedCall.run();
        } catch (UnsatisfiedLinkError e) {
            throw HostTlsLibrary.notBound(method, e);
        } catch (RuntimeException refused) {
            // Bound: the library answered.
        }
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

    /**
     * Encrypts application data (at most {@link #MAX_SEND} bytes) once the peer is authenticated.
     */
    public static native void send(long handle, byte[] data);

    /** Takes ciphertext received from the peer (at most {@link #MAX_RECEIVE} bytes per call). */
    public static native void receive(long handle, byte[] data);

    /** Ciphertext to transmit, in order; empty when nothing is pending. */
    public static native byte[] outbound(long handle);

    /** Decrypted application data received so far; empty when nothing is buffered. */
    public static native byte[] plaintext(long handle);

    /** SHA-256 of the authenticated peer's SubjectPublicKeyInfo, or null before that. */
    public static native byte[] peerPin(long handle);
}
