package orvel.brimlock.hostsync;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.security.GeneralSecurityException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.util.ArrayList;
import java.util.List;
import java.util.function.UnaryOperator;
import org.junit.jupiter.api.function.Executable;

/** A host for the tests: a P-256 key held in Java, its SubjectPublicKeyInfo and its pin. */
final class TestHost {
    static final String TAG = "brimlock_host_tls: ";

    final KeyPair keys;
    final byte[] spki;
    final byte[] pin;

    private TestHost(KeyPair keys) {
        this.keys = keys;
        this.spki = keys.getPublic().getEncoded();
        this.pin = sha256(spki);
    }

    static TestHost generate() {
        try {
            KeyPairGenerator generator = KeyPairGenerator.getInstance("EC");
            generator.initialize(new ECGenParameterSpec("secp256r1"));
            return new TestHost(generator.generateKeyPair());
        } catch (GeneralSecurityException e) {
            throw new AssertionError(e);
        }
    }

    static byte[] sha256(byte[] bytes) {
        try {
            return MessageDigest.getInstance("SHA-256").digest(bytes);
        } catch (GeneralSecurityException e) {
            throw new AssertionError(e);
        }
    }

    /** A DER ECDSA-SHA256 signature, or the raw r||s form with "SHA256withECDSAinP1363Format". */
    byte[] sign(byte[] message, String algorithm) {
        try {
            Signature signature = Signature.getInstance(algorithm);
            signature.initSign(keys.getPrivate());
            signature.update(message);
            return signature.sign();
        } catch (GeneralSecurityException e) {
            throw new AssertionError(e);
        }
    }

    byte[] sign(byte[] message) {
        return sign(message, "SHA256withECDSA");
    }

    /** The host signer the bridge calls; remembers every message it was asked to sign. */
    Signer signer() {
        return new Signer(this::sign);
    }

    /** A signer whose answer the test chooses from the message. */
    static final class Signer {
        final List<byte[]> messages = new ArrayList<>();
        private final UnaryOperator<byte[]> answer;

        Signer(UnaryOperator<byte[]> answer) {
            this.answer = answer;
        }

        public byte[] sign(byte[] message) {
            messages.add(message.clone());
            return answer.apply(message);
        }
    }

    /** A client and a server of the bridge, each pinning the other. */
    static final class Pair implements AutoCloseable {
        final TestHost clientHost = generate();
        final TestHost serverHost = generate();
        final Signer clientSigner;
        final Signer serverSigner;
        final long client;
        final long server;

        Pair() {
            this(null, null);
        }

        Pair(Signer clientSigner, Signer serverSigner) {
            this.clientSigner = clientSigner != null ? clientSigner : clientHost.signer();
            this.serverSigner = serverSigner != null ? serverSigner : serverHost.signer();
            client = NativeHostTls.open(false, clientHost.spki, this.clientSigner, serverHost.pin);
            server = NativeHostTls.open(true, serverHost.spki, this.serverSigner, clientHost.pin);
        }

        /** Moves everything pending from one side into the other; returns how many bytes. */
        static int flow(long from, long to) {
            byte[] bytes = NativeHostTls.outbound(from);
            assertNotNull(bytes);
            NativeHostTls.receive(to, bytes);
            return bytes.length;
        }

        Pair handshake() {
            flow(client, server);
            flow(server, client);
            flow(client, server);
            assertNotNull(NativeHostTls.peerPin(client));
            assertNotNull(NativeHostTls.peerPin(server));
            return this;
        }

        @Override
        public void close() {
            closeQuietly(client);
            closeQuietly(server);
        }
    }

    static void closeQuietly(long handle) {
        try {
            NativeHostTls.close(handle);
        } catch (RuntimeException alreadyClosed) {
            // tests that close a handle themselves
        }
    }

    /** Runs the call and checks it throws a RuntimeException with exactly this bridge message. */
    static void assertFails(String message, Executable call) {
        RuntimeException e = assertThrows(RuntimeException.class, call);
        assertEquals(TAG + message, e.getMessage());
    }
}
