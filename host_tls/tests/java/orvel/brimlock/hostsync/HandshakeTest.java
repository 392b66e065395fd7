package orvel.brimlock.hostsync;

import static java.nio.charset.StandardCharsets.US_ASCII;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static orvel.brimlock.hostsync.TestHost.assertFails;

import java.util.Arrays;
import org.junit.jupiter.api.Test;

class HandshakeTest {
    @Test
    void clientSpeaksFirstAndServerWaits() {
        try (var pair = new TestHost.Pair()) {
            byte[] hello = NativeHostTls.outbound(pair.client);
            assertTrue(hello.length > 5, "ClientHello queued by open");
            assertEquals(0x16, hello[0], "a handshake record");
            assertEquals(0, NativeHostTls.outbound(pair.client).length, "returned only once");
            byte[] nothing = NativeHostTls.outbound(pair.server);
            assertNotNull(nothing);
            assertEquals(0, nothing.length);
            NativeHostTls.receive(pair.server, new byte[0]);
            assertNull(NativeHostTls.peerPin(pair.client));
            assertNull(NativeHostTls.peerPin(pair.server));
        }
    }

    @Test
    void eachSideIsAuthenticatedOnThePeersFinished() {
        try (var pair = new TestHost.Pair()) {
            TestHost.Pair.flow(pair.client, pair.server); // ClientHello
            assertNull(NativeHostTls.peerPin(pair.server));
            TestHost.Pair.flow(pair.server, pair.client); // server flight up to its Finished
            assertArrayEquals(pair.serverHost.pin, NativeHostTls.peerPin(pair.client));
            assertNull(NativeHostTls.peerPin(pair.server), "client's Finished not yet received");
            TestHost.Pair.flow(pair.client, pair.server); // client Certificate ... Finished
            assertArrayEquals(pair.clientHost.pin, NativeHostTls.peerPin(pair.server));
            assertEquals(0, NativeHostTls.outbound(pair.server).length, "no tickets");
        }
    }

    @Test
    void signersSeeTheCertificateVerifyContentOfTheAes256Suite() {
        try (var pair = new TestHost.Pair().handshake()) {
            checkContent(pair.serverSigner, "TLS 1.3, server CertificateVerify");
            checkContent(pair.clientSigner, "TLS 1.3, client CertificateVerify");
        }
    }

    // 146 bytes = 64 + 33 + 1 + a 48-byte hash: only TLS_AES_256_GCM_SHA384 hashes with SHA-384.
    private static void checkContent(TestHost.Signer signer, String context) {
        assertEquals(1, signer.messages.size(), "one signature per handshake");
        byte[] content = signer.messages.get(0);
        assertEquals(146, content.length);
        byte[] spaces = new byte[64];
        Arrays.fill(spaces, (byte) 0x20);
        assertArrayEquals(spaces, Arrays.copyOfRange(content, 0, 64));
        assertArrayEquals(context.getBytes(US_ASCII), Arrays.copyOfRange(content, 64, 97));
        assertEquals(0, content[97]);
    }

    @Test
    void serverWithoutPinAcceptsAnyClientAndReportsItsPin() {
        TestHost clientHost = TestHost.generate();
        TestHost serverHost = TestHost.generate();
        long client =
            NativeHostTls.open(false, clientHost.spki, clientHost.signer(), serverHost.pin);
        long server = NativeHostTls.open(true, serverHost.spki, serverHost.signer(), null);
        try {
            TestHost.Pair.flow(client, server);
            TestHost.Pair.flow(server, client);
            TestHost.Pair.flow(client, server);
            assertArrayEquals(clientHost.pin, NativeHostTls.peerPin(server));
        } finally {
            NativeHostTls.close(client);
            NativeHostTls.close(server);
        }
    }

    @Test
    void aPinDifferingInOneBitIsRejectedOnEitherSide() {
        TestHost clientHost = TestHost.generate();
        TestHost serverHost = TestHost.generate();
        byte[] wrongServerPin = serverHost.pin.clone();
        wrongServerPin[31] ^= 1;
        byte[] wrongClientPin = clientHost.pin.clone();
        wrongClientPin[0] ^= (byte) 0x80;

        rejectedWhere(true, clientHost, wrongServerPin, serverHost, clientHost.pin);
        rejectedWhere(false, clientHost, serverHost.pin, serverHost, wrongClientPin);
    }

    // The side whose pin is wrong fails on the flight that carries the peer's key.
    private static void rejectedWhere(boolean clientRejects, TestHost clientHost, byte[] serverPin,
        TestHost serverHost, byte[] clientPin) {
        long client = NativeHostTls.open(false, clientHost.spki, clientHost.signer(), serverPin);
        long server = NativeHostTls.open(true, serverHost.spki, serverHost.signer(), clientPin);
        try {
            TestHost.Pair.flow(client, server);
            if (clientRejects) {
                byte[] flight = NativeHostTls.outbound(server);
                assertFails(
                    "TLS peer or record rejected", () -> NativeHostTls.receive(client, flight));
                assertFails("failed TLS session", () -> NativeHostTls.outbound(client));
            } else {
                TestHost.Pair.flow(server, client);
                byte[] flight = NativeHostTls.outbound(client);
                assertFails(
                    "TLS peer or record rejected", () -> NativeHostTls.receive(server, flight));
            }
        } finally {
            NativeHostTls.close(client);
            NativeHostTls.close(server);
        }
    }

    @Test
    void malformedRecordsFailTheSession() {
        byte[][] cases = {
            {0x17, 0x03, 0x03, 0x00, 0x04, 1, 2, 3, 4}, // application data before any handshake
            {0x16, 0x03, 0x01, 0x00, 0x08, 1, 0, 0, 4, 0, 0, 0, 0}, // a ClientHello of zeros
            {0x16, 0x03, 0x01, 0x48, 0x01}, // a record longer than TLS allows
        };
        for (byte[] junk : cases) {
            try (var pair = new TestHost.Pair()) {
                assertFails(
                    "TLS peer or record rejected", () -> NativeHostTls.receive(pair.server, junk));
                assertFails("failed TLS session", () -> NativeHostTls.peerPin(pair.server));
            }
        }
    }
}
