package orvel.brimlock.hostsync.interop;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.net.NetworkInterface;
import java.net.ServerSocket;
import java.net.SocketException;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The bridge, driven through its Java API over loopback sockets, against real gnutls-serv and
 * gnutls-cli processes in raw-public-key mode. Keys are generated with certtool per test. The
 * whole JVM runs in a private network namespace (run-in-netns), since gnutls-serv binds every
 * address.
 */
class GnutlsInteropTest {
    private static final String RAWPK = ":-CTYPE-ALL:+CTYPE-CLI-RAWPK:+CTYPE-SRV-RAWPK";
    private static final String TLS13_RAWPK = "NORMAL:-VERS-ALL:+VERS-TLS1.3" + RAWPK;
    private static final String TLS12_RAWPK = "NORMAL:-VERS-ALL:+VERS-TLS1.2" + RAWPK;
    private static final String SECP384R1_ONLY = TLS13_RAWPK + ":-GROUP-ALL:+GROUP-SECP384R1";
    private static final String TLS13_X509 = "NORMAL:-VERS-ALL:+VERS-TLS1.3";
    private static final String REJECTED = "TLS peer or record rejected";

    /** How the GnuTLS peer presents itself, and the certtool options of its key. */
    enum Credential {
        RAW_PUBLIC_KEY("--key-type=ecdsa", "--curve=secp256r1"),
        ED25519_RAW_PUBLIC_KEY("--key-type=ed25519"),
        X509_CHAIN("--key-type=ecdsa", "--curve=secp256r1");

        final List<String> keyOptions;

        Credential(String... keyOptions) {
            this.keyOptions = List.of(keyOptions);
        }
    }

    /** Which pin the bridge holds for the GnuTLS peer. */
    enum PinChoice { PEER_KEY, ONE_BIT_OFF, NONE }

    /**
     * One case: the peer's priority string, credential and extra options, the bridge's pin, and
     * either the failure the bridge must end in or null for a completed handshake, with the
     * number of hello messages the bridge sends (two ClientHellos after a HelloRetryRequest).
     */
    record Case(String name, String priority, Credential credential, List<String> options,
        PinChoice pin, String failure, int hellos) {
        @Override
        public String toString() {
            return name;
        }
    }

    @TempDir Path dir;
    private KeyFiles peer;
    private BridgeHost bridge;

    @BeforeEach
    void requireLoopbackOnly() throws Exception {
        // Checked per test so that a machine without namespaces reports skipped tests.
        assumeTrue(onlyLoopbackNetwork(),
            "not inside a private network namespace with only loopback up (unshare -n "
                + "unavailable here), and gnutls-serv would listen on every address");
        bridge = new BridgeHost();
    }

    static Stream<Case> gnutlsServers() {
        List<String> require = List.of("--require-client-cert");
        return Stream.of(new Case("pinned mutual handshake", TLS13_RAWPK, Credential.RAW_PUBLIC_KEY,
                             require, PinChoice.PEER_KEY, null, 1),
            new Case("secp384r1-only server forces a HelloRetryRequest", SECP384R1_ONLY,
                Credential.RAW_PUBLIC_KEY, require, PinChoice.PEER_KEY, null, 2),
            new Case("server never requests the client key", TLS13_RAWPK, Credential.RAW_PUBLIC_KEY,
                List.of("--disable-client-cert"), PinChoice.PEER_KEY,
                "expected full mutual TLS 1.3 handshake", 0),
            new Case("TLS 1.2-only server", TLS12_RAWPK, Credential.RAW_PUBLIC_KEY, require,
                PinChoice.PEER_KEY, REJECTED, 0),
            new Case("server key one bit off the pin", TLS13_RAWPK, Credential.RAW_PUBLIC_KEY,
                require, PinChoice.ONE_BIT_OFF, REJECTED, 0),
            new Case("server with an X.509 chain of the pinned key", TLS13_X509,
                Credential.X509_CHAIN, require, PinChoice.PEER_KEY, REJECTED, 0),
            new Case("server that can only sign with Ed25519", TLS13_RAWPK,
                Credential.ED25519_RAW_PUBLIC_KEY, require, PinChoice.PEER_KEY, REJECTED, 0));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("gnutlsServers")
    void bridgeClientAgainstGnutlsServ(Case c) throws Exception {
        peer = KeyFiles.generate(dir, "peer", c.credential().keyOptions);
        int port = unusedPort();
        try (GnutlsProcess server = GnutlsProcess.server(dir, port, peerOptions(c));
             BridgeHost.Connection client = bridge.connect(port, pinFor(c))) {
            if (c.failure() != null) {
                assertFailure(c, assertThrows(RuntimeException.class, client::handshake), server);
                return;
            }
            client.handshake();
            assertArrayEquals(peer.pin, client.peerPin(), "pin of gnutls-serv's key");
            assertEquals(c.hellos(), client.plaintextHandshakeRecords(),
                "ClientHello records\n" + server.log());
            // The echo server sends every line back.
            String line = "bridge client to gnutls-serv\n";
            client.send(line);
            assertEquals(line, client.read(line.length()));
        }
    }

    static Stream<Case> gnutlsClients() {
        return Stream.of(new Case("pinned mutual handshake", TLS13_RAWPK, Credential.RAW_PUBLIC_KEY,
                             List.of(), PinChoice.PEER_KEY, null, 1),
            new Case("server without a pin learns the client's", TLS13_RAWPK,
                Credential.RAW_PUBLIC_KEY, List.of(), PinChoice.NONE, null, 1),
            new Case("TLS 1.2-only client", TLS12_RAWPK, Credential.RAW_PUBLIC_KEY, List.of(),
                PinChoice.PEER_KEY, REJECTED, 0),
            new Case("client key one bit off the pin", TLS13_RAWPK, Credential.RAW_PUBLIC_KEY,
                List.of(), PinChoice.ONE_BIT_OFF, REJECTED, 0),
            new Case("client with an X.509 chain of the pinned key", TLS13_X509,
                Credential.X509_CHAIN, List.of(), PinChoice.PEER_KEY, REJECTED, 0),
            new Case("client that can only sign with Ed25519", TLS13_RAWPK,
                Credential.ED25519_RAW_PUBLIC_KEY, List.of(), PinChoice.PEER_KEY, REJECTED, 0));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("gnutlsClients")
    void bridgeServerAgainstGnutlsCli(Case c) throws Exception {
        peer = KeyFiles.generate(dir, "peer", c.credential().keyOptions);
        List<String> options = new ArrayList<>(peerOptions(c));
        // gnutls-cli cannot check a raw public key against anything; the bridge is under test.
        options.add("--no-ca-verification");
        try (ServerSocket listener = new ServerSocket(0, 1, BridgeHost.LOOPBACK);
             GnutlsProcess client = GnutlsProcess.client(dir, listener.getLocalPort(), options);
             BridgeHost.Connection server = bridge.accept(listener, pinFor(c))) {
            if (c.failure() != null) {
                assertFailure(c, assertThrows(RuntimeException.class, server::handshake), client);
                return;
            }
            server.handshake();
            assertArrayEquals(peer.pin, server.peerPin(), "pin of gnutls-cli's key");
            assertEquals(c.hellos(), server.plaintextHandshakeRecords(),
                "ServerHello records\n" + client.log());
            server.send("bridge server to gnutls-cli\n");
            client.awaitLine("bridge server to gnutls-cli");
            client.sendLine("gnutls-cli to bridge server");
            assertEquals("gnutls-cli to bridge server\n", server.read(28));
        }
    }

    @Test
    void bridgeServerAnswersTheKeyUpdatesGnutlsCliAsksFor() throws Exception {
        Case c = new Case("key updates", TLS13_RAWPK, Credential.RAW_PUBLIC_KEY, List.of(),
            PinChoice.PEER_KEY, null, 1);
        peer = KeyFiles.generate(dir, "peer", c.credential().keyOptions);
        List<String> options = new ArrayList<>(peerOptions(c));
        options.addAll(List.of("--no-ca-verification", "--inline-commands"));
        try (ServerSocket listener = new ServerSocket(0, 1, BridgeHost.LOOPBACK);
             GnutlsProcess client = GnutlsProcess.client(dir, listener.getLocalPort(), options);
             BridgeHost.Connection server = bridge.accept(listener, pinFor(c))) {
            server.handshake();
            for (int update = 0; update < 3; ++update) {
                // ^rekey^ moves gnutls-cli to its next key and asks the bridge to do the same; the
                // line after it travels under the new key, the bridge's reply under its own.
                client.sendLine("^rekey^");
                client.sendLine("ping " + update);
                assertEquals("ping " + update + "\n", server.read(7));
                server.send("pong " + update + "\n");
                client.awaitLine("pong " + update);
            }
        }
    }

    private List<String> peerOptions(Case c) throws Exception {
        List<String> options = new ArrayList<>(List.of("--priority", c.priority()));
        if (c.credential() == Credential.X509_CHAIN) {
            options.addAll(List.of("--x509certfile", peer.x509Chain().toString(), "--x509keyfile",
                peer.privateKey.toString()));
        } else {
            options.addAll(List.of("--rawpkkeyfile", peer.privateKey.toString(), "--rawpkfile",
                peer.publicKey.toString()));
        }
        options.addAll(c.options());
        return options;
    }

    private byte[] pinFor(Case c) {
        return switch (c.pin()) {
            case PEER_KEY -> peer.pin.clone();
            case ONE_BIT_OFF -> {
                byte[] pin = peer.pin.clone();
                pin[17] ^= 0x08;
                yield pin;
            }
            case NONE -> null;
        };
    }

    private static void assertFailure(Case c, RuntimeException thrown, GnutlsProcess peer)
            throws IOException {
        String message = String.valueOf(thrown.getMessage());
        assertTrue(message.endsWith(": " + c.failure()),
                "expected \"" + c.failure() + "\", got \"" + message + "\"\n" + peer.log());
    }

    private static int unusedPort() throws IOException {
        try (ServerSocket probe = new ServerSocket(0, 1, BridgeHost.LOOPBACK)) {
            return probe.getLocalPort();
        }
    }

    /** True where loopback is the only network interface and it is up, as in a fresh netns. */
    private static boolean onlyLoopbackNetwork() {
        try {
            boolean loopbackUp = false;
            for (NetworkInterface nic : Collections.list(NetworkInterface.getNetworkInterfaces())) {
                    if (!nic.isLoopback()) {
                        return false;
                    }
                    loopbackUp |= nic.isUp();
                }
                return loopbackUp;
        }
        catch (SocketException e) {
            return false;
        }
    }
}
