package orvel.brimlock.bench;

import java.net.Socket;
import java.nio.ByteBuffer;
import java.security.GeneralSecurityException;
import java.security.KeyPair;
import java.security.KeyPairGenerator;
import java.security.MessageDigest;
import java.security.Principal;
import java.security.PrivateKey;
import java.security.cert.CertificateException;
import java.security.cert.X509Certificate;
import java.security.spec.ECGenParameterSpec;
import java.util.Arrays;
import java.util.Map;
import javax.net.ssl.KeyManager;
import javax.net.ssl.SSLContext;
import javax.net.ssl.SSLEngine;
import javax.net.ssl.SSLEngineResult;
import javax.net.ssl.SSLException;
import javax.net.ssl.TrustManager;
import javax.net.ssl.X509ExtendedKeyManager;
import javax.net.ssl.X509ExtendedTrustManager;

/**
 * Reference for the TLS bridge benchmark: two JDK SSLEngines (TLSv1.3, TLS_AES_256_GCM_SHA384,
 * self-signed P-256 certificates, client authentication required, each side pinning the other's
 * public key) shuttling records through heap buffers in one thread.
 *
 * <p>Serves the figures "bulk" ("bulk_mib_per_s x") and "handshakes" ("handshakes_per_s y")
 * (see {@link Rate#serve}).
 */
public final class SslEngineBench {
    // The bridge's largest send (NativeHostTls.MAX_SEND, which this side does not load).
    private static final int BULK_WRITE = 1 << 20;
    private static final int SMALL_WRITE = 16 << 10;
    private static final int WIRE_CAPACITY = BULK_WRITE + (128 << 10);

    public static void main(String[] args) throws Exception {
        // Same signature scheme and groups as the bridge offers.
        System.setProperty("jdk.tls.client.SignatureSchemes", "ecdsa_secp256r1_sha256");
        System.setProperty("jdk.tls.server.SignatureSchemes", "ecdsa_secp256r1_sha256");
        System.setProperty("jdk.tls.namedGroups", "x25519,secp256r1,secp384r1");

        Identity client = new Identity("bench-client");
        Identity server = new Identity("bench-server");
        SSLContext clientContext = client.context(server.pin);
        SSLContext serverContext = server.context(client.pin);

        Pair bulk = Pair.connect(clientContext, serverContext);
        String suite = bulk.client.getSession().getCipherSuite();
        if (!suite.equals("TLS_AES_256_GCM_SHA384")) {
            throw new IllegalStateException("negotiated " + suite);
        }
        ByteBuffer data = ByteBuffer.allocate(BULK_WRITE);
        Arrays.fill(data.array(), (byte) 0x5a);
        ByteBuffer sink = ByteBuffer.allocate(WIRE_CAPACITY);
        ByteBuffer small = ByteBuffer.allocate(SMALL_WRITE);
        Arrays.fill(small.array(), (byte) 0x5a);
        Rate.serve(Map.of("bulk",
            seconds
            -> Rate.print("bulk_mib_per_s", Rate.measure(seconds, () -> bulk.transfer(data, sink))),
            "wall",
            seconds
            -> {
                Rate.print("wall_1m_mib_per_s",
                    Rate.measureWall(seconds / 2, () -> bulk.transfer(data, sink)));
                Rate.print("wall_16k_mib_per_s",
                    Rate.measureWall(seconds / 2, () -> bulk.transfer(small, sink))
                        / (BULK_WRITE / SMALL_WRITE));
            },
            "handshakes",
            seconds
            -> Rate.print("handshakes_per_s",
                Rate.measure(seconds, () -> Pair.connect(clientContext, serverContext)))));
    }

    /** A P-256 key pair, its self-signed certificate and the pin of its public key. */
    private static final class Identity {
        final KeyPair keys;
        final X509Certificate certificate;
        final byte[] pin;

        Identity(String name) throws GeneralSecurityException {
            KeyPairGenerator generator = KeyPairGenerator.getInstance("EC");
            generator.initialize(new ECGenParameterSpec("secp256r1"));
            keys = generator.generateKeyPair();
            certificate = SelfSignedCertificate.issue(keys, name);
            pin = pinOf(certificate);
        }

        SSLContext context(byte[] peerPin) throws GeneralSecurityException {
            SSLContext context = SSLContext.getInstance("TLSv1.3");
            context.init(new KeyManager[] {new SingleKeyManager(keys.getPrivate(), certificate)},
                new TrustManager[] {new PinningTrustManager(peerPin)}, null);
            return context;
        }
    }

    static byte[] pinOf(X509Certificate certificate) throws GeneralSecurityException {
        return MessageDigest.getInstance("SHA-256").digest(certificate.getPublicKey().getEncoded());
    }

    /** Both engines and the two directions of the in-memory wire. */
    private static final class Pair {
        final SSLEngine client;
        final SSLEngine server;
        final ByteBuffer toServer = ByteBuffer.allocate(WIRE_CAPACITY);
        final ByteBuffer toClient = ByteBuffer.allocate(WIRE_CAPACITY);
        final ByteBuffer scratch = ByteBuffer.allocate(64 << 10);

        private Pair(SSLEngine client, SSLEngine server) {
            this.client = client;
            this.server = server;
        }

        // Engines are created without a peer host, so the JDK never resumes a session.
        static Pair connect(SSLContext clientContext, SSLContext serverContext)
            throws SSLException {
            SSLEngine client = configure(clientContext.createSSLEngine(), true);
            SSLEngine server = configure(serverContext.createSSLEngine(), false);
            Pair pair = new Pair(client, server);
            client.beginHandshake();
            server.beginHandshake();
            for (int round = 0; handshaking(client) || handshaking(server); ++round) {
                if (round > 100) {
                    throw new IllegalStateException("handshake does not converge");
                }
                pair.step(client, pair.toServer, pair.toClient);
                pair.step(server, pair.toClient, pair.toServer);
            }
            return pair;
        }

        private static SSLEngine configure(SSLEngine engine, boolean client) {
            engine.setUseClientMode(client);
            engine.setEnabledProtocols(new String[] {"TLSv1.3"});
            engine.setEnabledCipherSuites(new String[] {"TLS_AES_256_GCM_SHA384"});
            if (!client) {
                engine.setNeedClientAuth(true);
            }
            return engine;
        }

        private static boolean handshaking(SSLEngine engine) {
            SSLEngineResult.HandshakeStatus status = engine.getHandshakeStatus();
            return status != SSLEngineResult.HandshakeStatus.NOT_HANDSHAKING
                && status != SSLEngineResult.HandshakeStatus.FINISHED;
        }

        /** Advances one engine's handshake until it needs bytes that have not arrived yet. */
        private void step(SSLEngine engine, ByteBuffer out, ByteBuffer in) throws SSLException {
            ByteBuffer empty = ByteBuffer.allocate(0);
            while (true) {
                switch (engine.getHandshakeStatus()) {
                    case NEED_TASK -> {
                        Runnable task;
                        while ((task = engine.getDelegatedTask()) != null) {
                            task.run();
                        }
                    }
                    case NEED_WRAP -> expectOk(engine.wrap(empty, out));
                    case NEED_UNWRAP, NEED_UNWRAP_AGAIN -> {
                        in.flip();
                        scratch.clear();
                        SSLEngineResult result = engine.unwrap(in, scratch);
                        in.compact();
                        if (result.getStatus() == SSLEngineResult.Status.BUFFER_UNDERFLOW) {
                            return;
                        }
                        expectOk(result);
                    }
                    default -> {
                        return;
                    }
                }
            }
        }

        /** One 1 MiB write from client to server, unwrapped in full. */
        void transfer(ByteBuffer data, ByteBuffer sink) throws SSLException {
            data.clear();
            while (data.hasRemaining()) {
                expectOk(client.wrap(data, toServer));
            }
            toServer.flip();
            sink.clear();
            while (toServer.hasRemaining()) {
                expectOk(server.unwrap(toServer, sink));
            }
            toServer.compact();
            if (sink.position() != data.capacity()) {
                throw new IllegalStateException("received " + sink.position() + " bytes");
            }
        }

        private static void expectOk(SSLEngineResult result) {
            if (result.getStatus() != SSLEngineResult.Status.OK) {
                throw new IllegalStateException("engine: " + result);
            }
        }
    }

    /** Presents one key and its certificate in both roles. */
    private static final class SingleKeyManager extends X509ExtendedKeyManager {
        private static final String ALIAS = "local";
        private final PrivateKey key;
        private final X509Certificate certificate;

        SingleKeyManager(PrivateKey key, X509Certificate certificate) {
            this.key = key;
            this.certificate = certificate;
        }

        @Override
        public String chooseEngineClientAlias(String[] types, Principal[] issuers, SSLEngine e) {
            return Arrays.asList(types).contains("EC") ? ALIAS :
                        null;
                }

                @Override
                public String chooseEngineServerAlias(
                    String type, Principal[] issuers, SSLEngine e) {
                    return "EC".equals(type) ? ALIAS : null;
                }

                @Override
                public String chooseClientAlias(String[] types, Principal[] issuers, Socket s) {
                    return chooseEngineClientAlias(types, issuers, null);
                }

                @Override
                public String chooseServerAlias(String type, Principal[] issuers, Socket s) {
                    return chooseEngineServerAlias(type, issuers, null);
                }

                @Override
                public String[] getClientAliases(String type, Principal[] issuers) {
                    return new String[] {ALIAS};
                }

                @Override
                public String[] getServerAliases(String type, Principal[] issuers) {
                    return new String[] {ALIAS};
                }

                @Override
                public X509Certificate[] getCertificateChain(String alias) {
                    return ALIAS.equals(alias) ? new X509Certificate[] {certificate} : null;
                }

                @Override
                public PrivateKey getPrivateKey(String alias) {
                    return ALIAS.equals(alias) ? key : null;
                }
            }

            /** Trusts exactly one certificate whose public key hashes to the pin. */
            private static final class PinningTrustManager extends X509ExtendedTrustManager {
                private final byte[] pin;

                PinningTrustManager(byte[] pin) {
                    this.pin = pin.clone();
                }

                private void check(X509Certificate[] chain) throws CertificateException {
                    try {
                        if (chain == null || chain.length != 1
                            || !MessageDigest.isEqual(pinOf(chain[0]), pin)) {
                            throw new CertificateException("peer key does not match the pin");
                        }
                    } catch (GeneralSecurityException e) {
                        throw new CertificateException(e);
                    }
                }

                @Override
                public void checkClientTrusted(X509Certificate[] chain, String auth, SSLEngine e)
                    throws CertificateException {
                    check(chain);
                }

                @Override
                public void checkServerTrusted(X509Certificate[] chain, String auth, SSLEngine e)
                    throws CertificateException {
                    check(chain);
                }

                @Override
                public void checkClientTrusted(X509Certificate[] chain, String auth, Socket s)
                    throws CertificateException {
                    check(chain);
                }

                @Override
                public void checkServerTrusted(X509Certificate[] chain, String auth, Socket s)
                    throws CertificateException {
                    check(chain);
                }

                @Override
                public void checkClientTrusted(X509Certificate[] chain, String auth)
                    throws CertificateException {
                    check(chain);
                }

                @Override
                public void checkServerTrusted(X509Certificate[] chain, String auth)
                    throws CertificateException {
                    check(chain);
                }

                @Override
                public X509Certificate[] getAcceptedIssuers() {
                    return new X509Certificate[0];
                }
            }
        }
