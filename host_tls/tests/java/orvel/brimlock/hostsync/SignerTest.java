package orvel.brimlock.hostsync;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static orvel.brimlock.hostsync.TestHost.assertFails;

import java.util.Arrays;
import java.util.function.Function;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

class SignerTest {
    /** Signs until the DER signature has exactly this length (lengths vary with r and s). */
    private static byte[] signatureOfLength(TestHost host, byte[] message, int length) {
        for (int attempt = 0; attempt < 10000; attempt++) {
            byte[] signature = host.sign(message);
            if (signature.length == length) {
                return signature;
            }
        }
        throw new AssertionError("no " + length + "-byte signature");
    }

    @ParameterizedTest
    @ValueSource(ints = {70, 71, 72})
    void everyDerLengthUpTo72Completes(int length) {
        TestHost serverHost = TestHost.generate();
        var signer = new TestHost.Signer(m -> signatureOfLength(serverHost, m, length));
        try (var pair = new PairWithServerKey(serverHost, signer)) {
            pair.handshake();
            assertEquals(1, signer.messages.size());
        }
    }

    static Stream<Arguments> badSignatures() {
        TestHost other = TestHost.generate();
        Function<TestHost, Function<byte[], byte[]>> valid = h -> m -> h.sign(m);
        return Stream.of(Arguments.of("73 bytes",
                             (Function<TestHost, Function<byte[], byte[]>>)
                                 h -> m -> Arrays.copyOf(signatureOfLength(h, m, 72), 73)),
            Arguments.of("null", (Function<TestHost, Function<byte[], byte[]>>) h -> m -> null),
            Arguments.of(
                "empty", (Function<TestHost, Function<byte[], byte[]>>) h -> m -> new byte[0]),
            Arguments.of("raw r||s",
                (Function<TestHost, Function<byte[], byte[]>>)
                    h -> m -> h.sign(m, "SHA256withECDSAinP1363Format")),
            Arguments.of("another key",
                (Function<TestHost, Function<byte[], byte[]>>) h -> valid.apply(other)),
            Arguments.of(
                "a truncated signature", (Function<TestHost, Function<byte[], byte[]>>) h -> m -> {
                    byte[] s = h.sign(m);
                    return Arrays.copyOf(s, s.length - 1);
                }));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badSignatures")
    void aBadSignatureFailsTheHandshakeBeforeAnythingIsSent(
        String name, Function<TestHost, Function<byte[], byte[]>> behaviour) {
        TestHost serverHost = TestHost.generate();
        var signer = new TestHost.Signer(m -> behaviour.apply(serverHost).apply(m));
        try (var pair = new PairWithServerKey(serverHost, signer)) {
            byte[] hello = NativeHostTls.outbound(pair.client);
            assertFails(
                "TLS peer or record rejected", () -> NativeHostTls.receive(pair.server, hello));
            assertFails("failed TLS session", () -> NativeHostTls.outbound(pair.server));
        }
    }

    @Test
    void aClientSignerFailureEndsTheClientsReceive() {
        TestHost clientHost = TestHost.generate();
        TestHost serverHost = TestHost.generate();
        var broken = new TestHost.Signer(m -> new byte[64]);
        long client = NativeHostTls.open(false, clientHost.spki, broken, serverHost.pin);
        long server =
            NativeHostTls.open(true, serverHost.spki, serverHost.signer(), clientHost.pin);
        try {
            TestHost.Pair.flow(client, server);
            byte[] flight = NativeHostTls.outbound(server);
            assertFails("TLS peer or record rejected", () -> NativeHostTls.receive(client, flight));
        } finally {
            NativeHostTls.close(client);
            NativeHostTls.close(server);
        }
    }

    static final class Refusal extends IllegalStateException {
        Refusal() {
            super("the key store said no");
        }
    }

    @Test
    void theSignersOwnExceptionReachesTheHost() {
        Refusal refusal = new Refusal();
        var signer = new TestHost.Signer(m -> { throw refusal; });
        TestHost serverHost = TestHost.generate();
        try (var pair = new PairWithServerKey(serverHost, signer)) {
            byte[] hello = NativeHostTls.outbound(pair.client);
            Refusal thrown =
                assertThrows(Refusal.class, () -> NativeHostTls.receive(pair.server, hello));
            assertSame(refusal, thrown);
            assertFails("failed TLS session", () -> NativeHostTls.outbound(pair.server));
        }
    }

    /** A client pinning serverHost and a server signing for it through the given signer. */
    static final class PairWithServerKey implements AutoCloseable {
        final TestHost clientHost = TestHost.generate();
        final long client;
        final long server;

        PairWithServerKey(TestHost serverHost, TestHost.Signer serverSigner) {
            client =
                NativeHostTls.open(false, clientHost.spki, clientHost.signer(), serverHost.pin);
            server = NativeHostTls.open(true, serverHost.spki, serverSigner, clientHost.pin);
        }

        void handshake() {
            TestHost.Pair.flow(client, server);
            TestHost.Pair.flow(server, client);
            TestHost.Pair.flow(client, server);
            assertArrayEquals(clientHost.pin, NativeHostTls.peerPin(server));
        }

        @Override
        public void close() {
            TestHost.closeQuietly(client);
            TestHost.closeQuietly(server);
        }
    }
}
