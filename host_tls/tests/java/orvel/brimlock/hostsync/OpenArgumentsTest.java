package orvel.brimlock.hostsync;

import static org.junit.jupiter.api.Assertions.assertTrue;
import static orvel.brimlock.hostsync.TestHost.assertFails;

import java.util.Arrays;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

class OpenArgumentsTest {
    private static final TestHost HOST = TestHost.generate();
    private static final byte[] PIN = TestHost.generate().pin;

    static final class NoSigner {}

    static final class WrongSigner {
        public String sign(String message) {
            return message;
        }
    }

    static Stream<Arguments> refusedOpens() {
        Object signer = HOST.signer();
        byte[] spki = HOST.spki;
        return Stream.of(Arguments.of("client requires a server pin", false, spki, signer, null),
            Arguments.of("pin must be SHA-256(SPKI)", false, spki, signer, new byte[31]),
            Arguments.of("pin must be SHA-256(SPKI)", true, spki, signer, new byte[0]),
            Arguments.of("missing or oversized TLS argument", false, spki, signer, new byte[33]),
            Arguments.of(
                "expected canonical P-256 SPKI DER", false, Arrays.copyOf(spki, 90), signer, PIN),
            Arguments.of(
                "missing or oversized TLS argument", false, Arrays.copyOf(spki, 92), signer, PIN),
            Arguments.of("missing or oversized TLS argument", true, null, signer, PIN),
            Arguments.of("expected canonical P-256 SPKI DER", true, new byte[91], signer, PIN),
            Arguments.of("host TLS JNI call failed", false, spki, null, PIN),
            Arguments.of("host TLS JNI call failed", false, spki, new NoSigner(), PIN),
            Arguments.of("host TLS JNI call failed", true, spki, new WrongSigner(), null));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("refusedOpens")
    void refusedOpen(String message, boolean server, byte[] spki, Object signer, byte[] pin) {
        assertFails(message, () -> NativeHostTls.open(server, spki, signer, pin));
    }

    @Test
    void serverMayOpenWithoutPin() {
        long handle = NativeHostTls.open(true, HOST.spki, HOST.signer(), null);
        assertTrue(handle > 0);
        NativeHostTls.close(handle);
    }
}
