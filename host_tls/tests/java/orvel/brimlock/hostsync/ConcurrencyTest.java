package orvel.brimlock.hostsync;

import static java.util.concurrent.TimeUnit.SECONDS;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static orvel.brimlock.hostsync.TestHost.assertFails;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicReference;
import org.junit.jupiter.api.Test;

class ConcurrencyTest {
    private static void await(CountDownLatch latch) {
        try {
            assertTrue(latch.await(30, SECONDS), "latch released in time");
        } catch (InterruptedException e) {
            throw new AssertionError(e);
        }
    }

    @Test
    void aCallOnABusyHandleFailsAtOnceAndTheFirstCompletes() throws Exception {
        TestHost clientHost = TestHost.generate();
        TestHost serverHost = TestHost.generate();
        CountDownLatch signing = new CountDownLatch(1);
        CountDownLatch release = new CountDownLatch(1);
        var signer = new TestHost.Signer(message -> {
            signing.countDown();
            // The signer may use the bridge for other handles while its own session is locked.
            long other = NativeHostTls.open(true, serverHost.spki, serverHost.signer(), null);
            NativeHostTls.close(other);
            await(release);
            return serverHost.sign(message);
        });
        long client =
            NativeHostTls.open(false, clientHost.spki, clientHost.signer(), serverHost.pin);
        long server = NativeHostTls.open(true, serverHost.spki, signer, clientHost.pin);
        try {
            byte[] hello = NativeHostTls.outbound(client);
            AtomicReference<Throwable> failure = new AtomicReference<>();
            Thread first = new Thread(() -> {
                try {
                    NativeHostTls.receive(server, hello);
                } catch (Throwable t) {
                    failure.set(t);
                }
            });
            first.start();
            await(signing);
            assertFails("busy or failed TLS session", () -> NativeHostTls.plaintext(server));
            assertFails("busy TLS session", () -> NativeHostTls.close(server));
            assertNull(NativeHostTls.peerPin(client), "other handles are not held up");
            release.countDown();
            first.join(30_000);
            assertFalse(first.isAlive());
            assertNull(failure.get());

            TestHost.Pair.flow(server, client);
            TestHost.Pair.flow(client, server);
            assertArrayEquals(clientHost.pin, NativeHostTls.peerPin(server));
        } finally {
            release.countDown();
            NativeHostTls.close(client);
            NativeHostTls.close(server);
        }
    }
}
