package orvel.brimlock.hostsync;

import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.lang.ref.WeakReference;
import org.junit.jupiter.api.Test;

/** The bridge holds the signer only while the session exists. */
class SignerReleaseTest {
    private static void assertCollected(WeakReference<?> ref) throws InterruptedException {
        for (int i = 0; i < 200 && ref.get() != null; i++) {
            System.gc();
            Thread.sleep(10);
        }
        assertNull(ref.get(), "signer still referenced");
    }

    // Separate methods, so no local variable of the test keeps the signer reachable.
    private static WeakReference<TestHost.Signer> handshakeAndClose() {
        var pair = new TestHost.Pair().handshake();
        var ref = new WeakReference<>(pair.serverSigner);
        pair.close();
        return ref;
    }

    private static WeakReference<TestHost.Signer> failSession(long[] handle) {
        TestHost host = TestHost.generate();
        TestHost.Signer signer = host.signer();
        handle[0] = NativeHostTls.open(false, host.spki, signer, host.pin);
        assertThrows(RuntimeException.class, () -> NativeHostTls.send(handle[0], new byte[1]));
        return new WeakReference<>(signer);
    }

    @Test
    void closingReleasesTheSigner() throws Exception {
        assertCollected(handshakeAndClose());
    }

    @Test
    void aFailedSessionReleasesItsSignerBeforeClose() throws Exception {
        long[] handle = new long[1];
        WeakReference<TestHost.Signer> ref = failSession(handle);
        assertCollected(ref);
        NativeHostTls.close(handle[0]);
    }
}
