package orvel.brimlock.hostsync;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static orvel.brimlock.hostsync.TestHost.assertFails;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/** Runs in a JVM of its own: it sees every handle the process issues. */
class RegistryTest {
    private static final TestHost HOST = TestHost.generate();

    private static long openServer() {
        return NativeHostTls.open(true, HOST.spki, HOST.signer(), null);
    }

    private static WeakReference<Object> refusedSigner() {
        Object signer = HOST.signer();
        assertFails(
            "too many open TLS sessions", () -> NativeHostTls.open(true, HOST.spki, signer, null));
        return new WeakReference<>(signer);
    }

    private static void assertCollected(WeakReference<?> ref) {
        for (int i = 0; i < 200 && ref.get() != null; i++) {
            System.gc();
            try {
                Thread.sleep(10);
            } catch (InterruptedException e) {
                throw new AssertionError(e);
            }
        }
        assertNull(ref.get(), "signer still referenced");
    }

    @Test
    void handlesCountFromOneAreNeverReusedAndAtMost32Exist() {
        assertEquals(1, openServer());
        assertFails("client requires a server pin",
            () -> NativeHostTls.open(false, HOST.spki, HOST.signer(), null));
        NativeHostTls.close(1);
        assertEquals(2, openServer(), "a failed open consumes no handle; 1 is not reused");

        List<Long> open = new ArrayList<>(List.of(2L));
        for (long expected = 3; expected <= 33; expected++) {
            assertEquals(expected, openServer());
            open.add(expected);
        }
        // A failed session still holds its entry.
        long failed = open.get(5);
        assertFails("TLS handshake incomplete", () -> NativeHostTls.send(failed, new byte[1]));
        assertFails("too many open TLS sessions", RegistryTest::openServer);
        assertCollected(refusedSigner()); // a refused open keeps nothing
        assertFails("failed TLS session", () -> NativeHostTls.outbound(failed));

        NativeHostTls.close(failed);
        open.remove(failed);
        assertFails("unknown TLS session", () -> NativeHostTls.close(failed));
        assertEquals(34, openServer(), "room again after one close");
        open.add(34L);

        for (long handle : new long[] {1, 35, 1_000_000, -1, Long.MIN_VALUE, 0}) {
            assertFails("unknown TLS session", () -> NativeHostTls.peerPin(handle));
            assertFails("unknown TLS session", () -> NativeHostTls.close(handle));
        }
        for (long handle : open) {
            NativeHostTls.close(handle);
        }
    }
}
