package orvel.brimlock.bench;

import java.security.GeneralSecurityException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.Signature;
import java.security.spec.ECGenParameterSpec;
import java.util.Arrays;
import java.util.Map;
import orvel.brimlock.hostsync.NativeHostTls;

/**
 * The TLS bridge through its Java API, the way the host application drives it: a client and a
 * server session in one thread, ciphertext handed from {@code outbound} of one to
 * {@code receive} of the other, application data in with {@code send} and out with
 * {@code plaintext}; each side signs with a P-256 key held in Java.
 *
 * <p>Serves (see {@link Rate#serve}) "bulk", with the CPU time each of the four calls takes per
 * MiB, "handshakes", with the CPU time of the two host signatures in each, and "parts": what a
 * new 1 MiB Java array costs, which is how {@code outbound} and {@code plaintext} must return
 * their bytes.
 */
public final class BridgeBench {
    // The largest send, as the references write it.
    private static final int BULK_WRITE = NativeHostTls.MAX_SEND;
    private static final int SMALL_WRITE = 16 << 10;

    /** Keeps new arrays reachable, so that the JIT cannot drop their allocation. */
    private static volatile byte[] sink;

    public static void main(String[] args) throws Exception {
        Host client = new Host();
        Host server = new Host();
        long[] pair = connect(client, server);
        byte[] data = new byte[BULK_WRITE];
        Arrays.fill(data, (byte) 0x5a);
        byte[] small = Arrays.copyOf(data, SMALL_WRITE);
        Calls calls = new Calls();
        try {
            Rate.serve(Map.of("bulk",
                seconds
                -> {
                    Rate.print("bulk_mib_per_s",
                        Rate.measure(seconds, () -> calls.transfer(pair, data), calls::reset));
                    calls.print();
                },
                "wall",
                seconds
                -> {
                    Rate.print("wall_1m_mib_per_s",
                        Rate.measureWall(seconds / 2, () -> transferOnce(pair, data)));
                    Rate.print("wall_16k_mib_per_s",
                        Rate.measureWall(seconds / 2, () -> transferOnce(pair, small))
                            / (BULK_WRITE / SMALL_WRITE));
                },
                "handshakes",
                seconds
                -> measureHandshakes(seconds, client, server),
                "parts",
                seconds
                -> Rate.print("new_array_ms_per_mib",
                    1000 / Rate.measure(seconds, () -> sink = new byte[BULK_WRITE]))));
        } finally {
            NativeHostTls.close(pair[0]);
            NativeHostTls.close(pair[1]);
        }
    }

    private static void measureHandshakes(double seconds, Host client, Host server)
        throws Exception {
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
        Rate.print("host_signatures_ms", Host.signingNanos / 1e6 / handshakes[0]);
    }

    /** One write from client to server, collected in full. */
    static void transferOnce(long[] pair, byte[] data) {
        NativeHostTls.send(pair[0], data);
        NativeHostTls.receive(pair[1], NativeHostTls.outbound(pair[0]));
        byte[] received = NativeHostTls.plaintext(pair[1]);
        if (received.length != data.length) {
            throw new IllegalStateException("received " + received.length + " bytes");
        }
    }

    /** One 1 MiB write from client to server, collected in full, with the CPU time of each call. */
    static final class Calls {
        long send;
        long outbound;
        long receive;
        long plaintext;
        long transfers;

        void reset() {
            send = outbound = receive = plaintext = transfers = 0;
        }

        void transfer(long[] pair, byte[] data) {
            long t0 = Rate.threadCpuNanos();
            NativeHostTls.send(pair[0], data);
            long t1 = Rate.threadCpuNanos();
            byte[] records = NativeHostTls.outbound(pair[0]);
            long t2 = Rate.threadCpuNanos();
            NativeHostTls.receive(pair[1], records);
            long t3 = Rate.threadCpuNanos();
            byte[] received = NativeHostTls.plaintext(pair[1]);
            long t4 = Rate.threadCpuNanos();
            if (received.length != data.length) {
                throw new IllegalStateException("received " + received.length + " bytes");
            }
            send += t1 - t0;
            outbound += t2 - t1;
            receive += t3 - t2;
            plaintext += t4 - t3;
            ++transfers;
        }

        void print() {
            double perMib = 1e6 * transfers;
            Rate.print("send_ms_per_mib", send / perMib);
            Rate.print("outbound_ms_per_mib", outbound / perMib);
            Rate.print("receive_ms_per_mib", receive / perMib);
            Rate.print("plaintext_ms_per_mib", plaintext / perMib);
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
            long start = Rate.threadCpuNanos();
            Signature signer = Signature.getInstance("SHA256withECDSA");
            signer.initSign(keys.getPrivate());
            signer.update(message);
            byte[] signature = signer.sign();
            signingNanos += Rate.threadCpuNanos() - start;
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
}
