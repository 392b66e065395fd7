package orvel.brimlock.hostsync.interop;

import java.io.ByteArrayOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.net.UnknownHostException;
import java.nio.charset.StandardCharsets;
import java.security.GeneralSecurityException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.util.Arrays;
import orvel.brimlock.hostsync.NativeHostTls;

/**
 * The host application's side of a bridge session: a P-256 key held in Java that signs for the
 * bridge, and the socket loop that carries the bridge's bytes.
 */
final class BridgeHost {
    private static final int SOCKET_TIMEOUT_MS = 20_000;
    /** IPv4 loopback: where the GnuTLS tools are reached and the bridge server listens. */
    static final InetAddress LOOPBACK = ipv4Loopback();

    final byte[] spki;
    final byte[] pin;
    private final KeyPair keys;

    BridgeHost() throws GeneralSecurityException {
        KeyPairGenerator generator = KeyPairGenerator.getInstance("EC");
        generator.initialize(new ECGenParameterSpec("secp256r1"));
        keys = generator.generateKeyPair();
        spki = keys.getPublic().getEncoded();
        pin = KeyFiles.sha256(spki);
    }

    private static InetAddress ipv4Loopback() {
        try {
            return InetAddress.getByAddress(new byte[] {127, 0, 0, 1});
        } catch (UnknownHostException e) {
            throw new AssertionError(e);
        }
    }

    /** Called by the bridge for the CertificateVerify signature. */
    public byte[] sign(byte[] message) throws GeneralSecurityException {
        Signature signer = Signature.getInstance("SHA256withECDSA");
        signer.initSign(keys.getPrivate());
        signer.update(message);
        return signer.sign();
    }

    /** Opens a client session towards 127.0.0.1:port that pins the server. */
    Connection connect(int port, byte[] serverPin) throws IOException {
        return Connection.over(new Socket(LOOPBACK, port), false, this, serverPin);
    }

    /** Accepts one connection and opens a server session for it; a null pin admits any key. */
    Connection accept(ServerSocket listener, byte[] clientPin) throws IOException {
        listener.setSoTimeout(SOCKET_TIMEOUT_MS);
        return Connection.over(listener.accept(), true, this, clientPin);
    }

    /** One bridge session over one socket; closing it closes both. */
    static final class Connection implements AutoCloseable {
        final long handle;
        /** Ciphertext the bridge sent up to and including its last handshake flight. */
        private final ByteArrayOutputStream handshakeSent = new ByteArrayOutputStream();
        private final Socket socket;
        private final byte[] buffer = new byte[64 << 10];
        private final ByteArrayOutputStream received = new ByteArrayOutputStream();

        private Connection(Socket socket, long handle) {
            this.socket = socket;
            this.handle = handle;
        }

        static Connection over(Socket socket, boolean server, BridgeHost host, byte[] peerPin)
            throws IOException {
            try {
                socket.setSoTimeout(SOCKET_TIMEOUT_MS);
                return new Connection(socket, NativeHostTls.open(server, host.spki, host, peerPin));
            } catch (IOException | RuntimeException e) {
                socket.close();
                throw e;
            }
        }

        /** Carries bytes both ways until the bridge reports the peer authenticated. */
        void handshake() throws IOException {
            while (true) {
                handshakeSent.writeBytes(flush());
                if (NativeHostTls.peerPin(handle) != null) {
                    return;
                }
                feedOnce();
            }
        }

        byte[] peerPin() {
            return NativeHostTls.peerPin(handle);
        }

        void send(String text) throws IOException {
            NativeHostTls.send(handle, text.getBytes(StandardCharsets.UTF_8));
            flush();
        }

        /** Reads until exactly {@code length} bytes of application data have arrived. */
        String read(int length) throws IOException {
            while (received.size() < length) {
                feedOnce();
                flush();
            }
            String text = received.toString(StandardCharsets.UTF_8);
            received.reset();
            return text;
        }

        /**
         * Unencrypted handshake records the bridge sent during the handshake: its ClientHellos
         * as a client (two after a HelloRetryRequest), its ServerHello as a server.
         */
        int plaintextHandshakeRecords() {
            byte[] sent = handshakeSent.toByteArray();
            int count = 0;
            for (int at = 0; at + 5 <= sent.length;
                 at += 5 + ((sent[at + 3] & 0xff) << 8 | (sent[at + 4] & 0xff))) {
                if (sent[at] == 22) {
                    ++count;
                }
            }
            return count;
        }

        private byte[] flush() throws IOException {
            byte[] records = NativeHostTls.outbound(handle);
            if (records.length > 0) {
                socket.getOutputStream().write(records);
                socket.getOutputStream().flush();
            }
            return records;
        }

        private void feedOnce() throws IOException {
            InputStream input = socket.getInputStream();
            int n = input.read(buffer);
            if (n < 0) {
                throw new EOFException("the GnuTLS peer closed the connection");
            }
            NativeHostTls.receive(handle, Arrays.copyOf(buffer, n));
            received.writeBytes(NativeHostTls.plaintext(handle));
        }

        @Override
        public void close() throws IOException {
            try {
                NativeHostTls.close(handle);
            } finally {
                socket.close();
            }
        }
    }
}
