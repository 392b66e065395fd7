package orvel.brimlock.hostsync.example;

import java.io.DataInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.security.GeneralSecurityException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.PrivateKey;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.Random;
import java.util.concurrent.CompletableFuture;
import orvel.brimlock.hostsync.NativeHostTls;

/**
 * Two hosts syncing over a loopback socket through the bridge. Each keeps its own P-256 key in
 * java.security and hands the bridge only its public key and a signer; the pins are exchanged
 * up front, as two real hosts would do out of band.
 *
 * <p>Usage: ExampleHost [MiB to transfer, default 64]
 */
public final class ExampleHost {
    /** The host's key: the private half never leaves this object. */
    static final class Identity {
        final byte[] spki;
        final byte[] pin;
        private final PrivateKey privateKey;

        Identity() throws GeneralSecurityException {
            KeyPairGenerator generator = KeyPairGenerator.getInstance("EC");
            generator.initialize(new ECGenParameterSpec("secp256r1"));
            KeyPair keys = generator.generateKeyPair();
            privateKey = keys.getPrivate();
            spki = keys.getPublic().getEncoded(); // the 91-byte SubjectPublicKeyInfo
            pin = MessageDigest.getInstance("SHA-256").digest(spki);
        }

        /** Called by the bridge, on the thread of the call that drives the handshake. */
        public byte[] sign(byte[] message) throws GeneralSecurityException {
            Signature signature = Signature.getInstance("SHA256withECDSA");
            signature.initSign(privateKey);
            signature.update(message);
            return signature.sign(); // DER, at most 72 bytes
        }
    }

    /** One end: the socket belongs to the host, the bridge only sees bytes. */
    static final class Endpoint implements AutoCloseable {
        final long handle;
        private final Socket socket;
        private final InputStream in;
        private final OutputStream out;
        private final byte[] readBuffer = new byte[NativeHostTls.MAX_RECEIVE];

        Endpoint(Socket socket, boolean server, Identity self, byte[] peerPin) throws IOException {
            this.socket = socket;
            socket.setTcpNoDelay(true);
            in = socket.getInputStream();
            out = socket.getOutputStream();
            handle = NativeHostTls.open(server, self.spki, self, peerPin);
        }

        /** Writes whatever the bridge has to say. */
        void flush() throws IOException {
            byte[] bytes = NativeHostTls.outbound(handle);
            if (bytes.length > 0) {
                out.write(bytes);
                out.flush();
            }
        }

        /** Reads what the socket has (blocking for at least one byte) into the bridge. */
        void pump() throws IOException {
            int n = in.read(readBuffer);
            if (n < 0) {
                throw new IOException("peer closed the socket");
            }
            NativeHostTls.receive(handle, Arrays.copyOf(readBuffer, n));
            flush();
        }

        byte[] handshake() throws IOException {
            flush();
            while (NativeHostTls.peerPin(handle) == null) {
                pump();
            }
            flush();
            return NativeHostTls.peerPin(handle);
        }

        void send(byte[] data) throws IOException {
            NativeHostTls.send(handle, data);
            flush();
        }

        /** Reads until exactly n bytes of plaintext arrived. */
        byte[] receive(int n, MessageDigest digest) throws IOException {
            int got = 0;
            byte[] kept = new byte[Math.min(n, 64)];
            while (got < n) {
                pump();
                byte[] plain = NativeHostTls.plaintext(handle);
                digest.update(plain);
                int keep = Math.min(plain.length, Math.max(0, kept.length - got));
                System.arraycopy(plain, 0, kept, Math.min(got, kept.length), keep);
                got += plain.length;
            }
            return kept;
        }

        @Override
        public void close() throws IOException {
            NativeHostTls.close(handle);
            socket.close();
        }
    }

    static String hex(byte[] bytes) {
        return HexFormat.of().formatHex(bytes);
    }

    public static void main(String[] args) throws Exception {
        final int mebibytes = args.length > 0 ? Integer.parseInt(args[0]) : 64;
        Identity alice = new Identity(); // the client host
        Identity bob = new Identity(); // the server host
        System.out.println("alice pin " + hex(alice.pin));
        System.out.println("bob   pin " + hex(bob.pin));

        try (ServerSocket listener = new ServerSocket(0, 1, InetAddress.getLoopbackAddress())) {
            CompletableFuture<byte[]> bobSide = CompletableFuture.supplyAsync(() -> {
                try (Socket socket = listener.accept();
                     Endpoint server = new Endpoint(socket, true, bob, alice.pin)) {
                    byte[] seen = server.handshake();
                    MessageDigest digest = MessageDigest.getInstance("SHA-256");
                    server.receive(mebibytes * NativeHostTls.MAX_SEND, digest);
                    byte[] received = digest.digest();
                    server.send(received); // acknowledges with the digest of what arrived
                    return seen;
                } catch (Exception e) {
                    throw new RuntimeException(e);
                }
            });

            try (Socket socket =
                     new Socket(InetAddress.getLoopbackAddress(), listener.getLocalPort());
                 Endpoint client = new Endpoint(socket, false, alice, bob.pin)) {
                long started = System.nanoTime();
                byte[] serverPin = client.handshake();
                long handshakeNanos = System.nanoTime() - started;
                System.out.printf("handshake done in %.1f ms; alice sees bob's pin: %s%n",
                    handshakeNanos / 1e6, Arrays.equals(serverPin, bob.pin));

                byte[] block = new byte[NativeHostTls.MAX_SEND];
                new Random(7).nextBytes(block);
                MessageDigest sent = MessageDigest.getInstance("SHA-256");
                started = System.nanoTime();
                for (int i = 0; i < mebibytes; i++) {
                    client.send(block);
                    sent.update(block);
                }
                MessageDigest ack = MessageDigest.getInstance("SHA-256");
                byte[] acknowledged = client.receive(32, ack);
                double seconds = (System.nanoTime() - started) / 1e9;
                byte[] clientPinAtBob = bobSide.get();
                System.out.println(
                    "bob sees alice's pin: " + Arrays.equals(clientPinAtBob, alice.pin));
                boolean intact = Arrays.equals(acknowledged, sent.digest());
                System.out.printf("transferred %d MiB in %.3f s: %.0f MiB/s, digest %s%n",
                    mebibytes, seconds, mebibytes / seconds, intact ? "verified" : "MISMATCH");
                if (!intact || !Arrays.equals(serverPin, bob.pin)
                    || !Arrays.equals(clientPinAtBob, alice.pin)) {
                    System.exit(1);
                }
            }
        }
    }

    private ExampleHost() {}
}
