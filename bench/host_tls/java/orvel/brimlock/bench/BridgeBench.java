package orvel.brimlock.bench;

import java.security.GeneralSecurityException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.util.Arrays;
import orvel.brimlock.hostsync.NativeHostTls;

/**
 * The TLS bridge through its Java API, the way the host application drives it: a client and a
 * server session in one thread, ciphertext handed from {@code outbound} of one to
 * {@code receive} of the other, application data in with {@code send} and out with
 * {@code plaintext}; each side signs with a P-256 key held in Java.
 *
 * <p>Arguments: [seconds per figure] [bulk|handshakes]. Prints "bulk_mib_per_s x" and
 * "handshakes_per_s y"; naming one figure runs only that one, for profiling.
 */
public final class BridgeBench {
    private static final int BULK_WRITE = 1 << 20;

    public static void main(String[] args) throws Exception {
        double seconds = Rate.secondsArgument(args);
        String only = args.length > 1 ? args[1] : "";
        Host client = new Host();
        Host server = new Host();
        if (!only.equals("handshakes")) {
            measureBulk(seconds, client, server);
        }
        if (!only.equals("bulk")) {
            long[] handshakes = {0};
            double rate = Rate.measure(seconds,
                ()
                    -> {
                    long[] fresh = connect(client, server);
                    NativeHostTls.close(fresh[0]);
                    NativeHostTls.close(fresh[1]);
                    ++handshakes[0];
                },
                () -> {
                    handshakes[0] = 0;
                    Host.signingNanos = 0;
                });
            Rate.print("handshakes_per_s", rate);
            // How much of each handshake the two host signers take, in Java, outside the bridge.
            Rate.print("signer_ms_per_handshake", Host.signingNanos / 1e6 / handshakes[0]);
        }
    }

    private static void measureBulk(double seconds, Host client, Host server) throws Exception {
        long[] pair = connect(client, server);
        try {
            byte[] data = new byte[BULK_WRITE];
            Arrays.fill(data, (byte) 0x5a);
            Rate.print("bulk_mib_per_s", Rate.measure(seconds, () -> transfer(pair, data)));
        } finally {
            NativeHostTls.close(pair[0]);
            NativeHostTls.close(pair[1]);
        }
    }

    /** A P-256 key pair held in Java, its 91-byte SubjectPublicKeyInfo and its pin. */
    static final class Host {
        /** Time spent in sign() by every host, for the share of a handshake it takes. */
        static long signingNanos;

        final KeyPair keys;
        final byte[] spki;
        final byte[] pin;

        Host() throws GeneralSecurityException {
            KeyPairGenerator generator = KeyPairGenerator.getInstance("EC");
            generator.initialize(new ECGenParameterSpec("secp256r1"));
            keys = generator.generateKeyPair();
            spki = keys.getPublic().getEncoded();
            pin = MessageDigest.getInstance("SHA-256").digest(spki);
        }

        /** The object the bridge calls back for the CertificateVerify signature. */
        public byte[] sign(byte[] message) throws GeneralSecurityException {
            long start = System.nanoTime();
            Signature signer = Signature.getInstance("SHA256withECDSA");
            signer.initSign(keys.getPrivate());
            signer.update(message);
            byte[] signature = signer.sign();
            signingNanos += System.nanoTime() - start;
            return signature;
        }
    }

    /** Opens a client and a server session and shuttles bytes until both are authenticated. */
    static long[] connect(Host client, Host server) {
        long clientHandle = NativeHostTls.open(false, client.spki, client, server.pin);
        long serverHandle = NativeHostTls.open(true, server.spki, server, client.pin);
        long[] pair = {clientHandle, serverHandle};
        try {
            for (int round = 0; NativeHostTls.peerPin(clientHandle) == null
                 || NativeHostTls.peerPin(serverHandle) == null;
                 ++round) {
                if (round > 10) {
                    throw new IllegalStateException("handshake does not converge");
                }
                shuttle(clientHandle, serverHandle);
                shuttle(serverHandle, clientHandle);
            }
        } catch (RuntimeException e) {
            NativeHostTls.close(clientHandle);
            NativeHostTls.close(serverHandle);
            throw e;
        }
        return pair;
    }

    private static void shuttle(long from, long to) {
        byte[] records = NativeHostTls.outbound(from);
        if (records.length > 0) {
            NativeHostTls.receive(to, records);
        }
    }

    /** One 1 MiB write from client to server, collected in full. */
    static void transfer(long[] pair, byte[] data) {
        NativeHostTls.send(pair[0], data);
        NativeHostTls.receive(pair[1], NativeHostTls.outbound(pair[0]));
        byte[] received = NativeHostTls.plaintext(pair[1]);
        if (received.length != data.length) {
            throw new IllegalStateException("received " + received.length + " bytes");
        }
    }
}
