package orvel.brimlock.hostsync;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static orvel.brimlock.hostsync.NativeHostTls.MAX_RECEIVE;
import static orvel.brimlock.hostsync.NativeHostTls.MAX_SEND;
import static orvel.brimlock.hostsync.TestHost.assertFails;

import java.io.ByteArrayOutputStream;
import java.util.Random;
import org.junit.jupiter.api.Test;

class DataTest {
    private static byte[] random(int size, long seed) {
        byte[] bytes = new byte[size];
        new Random(seed).nextBytes(bytes);
        return bytes;
    }

    @Test
    void dataFlowsBothWays() {
        try (var pair = new TestHost.Pair().handshake()) {
            byte[] request = random(1000, 1);
            NativeHostTls.send(pair.client, request);
            TestHost.Pair.flow(pair.client, pair.server);
            assertArrayEquals(request, NativeHostTls.plaintext(pair.server));
            assertEquals(0, NativeHostTls.plaintext(pair.server).length, "delivered once");

            NativeHostTls.send(pair.server, new byte[0]);
            byte[] reply = random(70000, 2);
            NativeHostTls.send(pair.server, reply);
            TestHost.Pair.flow(pair.server, pair.client);
            assertArrayEquals(reply, NativeHostTls.plaintext(pair.client));
        }
    }

    @Test
    void largestSendArrivesWholeAndOneByteMoreFailsTheSession() {
        try (var pair = new TestHost.Pair().handshake()) {
            byte[] block = random(MAX_SEND, 3);
            NativeHostTls.send(pair.client, block);
            byte[] ciphertext = NativeHostTls.outbound(pair.client);
            NativeHostTls.receive(pair.server, ciphertext);
            assertArrayEquals(block, NativeHostTls.plaintext(pair.server));

            assertFails("missing or oversized TLS argument",
                () -> NativeHostTls.send(pair.client, new byte[MAX_SEND + 1]));
            assertFails("failed TLS session", () -> NativeHostTls.outbound(pair.client));
        }
    }

    @Test
    void secondLargestSendWithoutOutboundHitsTheOutputLimit() {
        try (var pair = new TestHost.Pair().handshake()) {
            NativeHostTls.send(pair.client, new byte[MAX_SEND]);
            assertFails(
                "TLS output limit", () -> NativeHostTls.send(pair.client, new byte[MAX_SEND]));
        }
    }

    @Test
    void largestReceiveIsTakenAndOneByteMoreFailsTheSession() {
        try (var pair = new TestHost.Pair().handshake()) {
            // 4352 records of 234 bytes each: 256 bytes of ciphertext per record, MAX_RECEIVE
            // (1114112) in all, carrying 1018368 bytes of plaintext, within the plaintext buffer.
            ByteArrayOutputStream wire = new ByteArrayOutputStream();
            ByteArrayOutputStream sent = new ByteArrayOutputStream();
            for (int i = 0; i < 4352; i++) {
                byte[] piece = random(234, i);
                sent.writeBytes(piece);
                NativeHostTls.send(pair.client, piece);
                wire.writeBytes(NativeHostTls.outbound(pair.client));
            }
            byte[] ciphertext = wire.toByteArray();
            assertEquals(MAX_RECEIVE, ciphertext.length);
            NativeHostTls.receive(pair.server, ciphertext);
            assertArrayEquals(sent.toByteArray(), NativeHostTls.plaintext(pair.server));

            assertFails("missing or oversized TLS argument",
                () -> NativeHostTls.receive(pair.server, new byte[MAX_RECEIVE + 1]));
            assertFails("failed TLS session", () -> NativeHostTls.plaintext(pair.server));
        }
    }

    @Test
    void plaintextBufferTakesExactlyItsLimitOfUndeliveredBytes() {
        try (var pair = new TestHost.Pair().handshake()) {
            NativeHostTls.send(pair.client, random(1048000, 4));
            TestHost.Pair.flow(pair.client, pair.server);
            NativeHostTls.send(pair.client, random(576, 5));
            TestHost.Pair.flow(pair.client, pair.server); // exactly full now
            assertEquals(MAX_SEND, NativeHostTls.plaintext(pair.server).length);
            // Drained, so another full block fits again.
            NativeHostTls.send(pair.client, new byte[MAX_SEND]);
            TestHost.Pair.flow(pair.client, pair.server);
            NativeHostTls.send(pair.client, new byte[1]);
            byte[] oneMore = NativeHostTls.outbound(pair.client);
            assertFails("unauthenticated or excess plaintext",
                () -> NativeHostTls.receive(pair.server, oneMore));
        }
        try (var pair = new TestHost.Pair().handshake()) {
            NativeHostTls.send(pair.client, random(1048000, 6));
            TestHost.Pair.flow(pair.client, pair.server);
            NativeHostTls.send(pair.client, random(577, 7));
            byte[] tooMuch = NativeHostTls.outbound(pair.client);
            assertFails("unauthenticated or excess plaintext",
                () -> NativeHostTls.receive(pair.server, tooMuch));
        }
    }

    @Test
    void recordsSplitAcrossReceivesAreReassembled() {
        try (var pair = new TestHost.Pair()) {
            byte[] hello = NativeHostTls.outbound(pair.client);
            for (byte b : hello) {
                NativeHostTls.receive(pair.server, new byte[] {b});
            }
            TestHost.Pair.flow(pair.server, pair.client);
            TestHost.Pair.flow(pair.client, pair.server);
            byte[] data = random(40000, 8);
            NativeHostTls.send(pair.server, data);
            byte[] wire = NativeHostTls.outbound(pair.server);
            int cut = 16000;
            NativeHostTls.receive(pair.client, java.util.Arrays.copyOfRange(wire, 0, cut));
            NativeHostTls.receive(
                pair.client, java.util.Arrays.copyOfRange(wire, cut, wire.length));
            assertArrayEquals(data, NativeHostTls.plaintext(pair.client));
        }
    }

    @Test
    void sendBeforeAuthenticationFailsTheSession() {
        try (var pair = new TestHost.Pair()) {
            assertFails(
                "TLS handshake incomplete", () -> NativeHostTls.send(pair.client, new byte[1]));
            assertFails("failed TLS session", () -> NativeHostTls.outbound(pair.client));
        }
    }

    @Test
    void nullDataFailsTheSessionUntilClosed() {
        var pair = new TestHost.Pair().handshake();
        try {
            assertFails(
                "missing or oversized TLS argument", () -> NativeHostTls.send(pair.client, null));
            assertFails("failed TLS session", () -> NativeHostTls.outbound(pair.client));
            NativeHostTls.close(pair.client);
            assertFails("unknown TLS session", () -> NativeHostTls.close(pair.client));
            assertFails("missing or oversized TLS argument",
                () -> NativeHostTls.receive(pair.server, null));
        } finally {
            pair.close();
        }
    }
}
