package orvel.brimlock.statusbar;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.File;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Consumer;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import orvel.brimlock.statusbar.Desktop.Rect;
import orvel.brimlock.statusbar.example.ExampleHost;

/**
 * The binding in a real JVM on a real X display with a real tray (run-on-desktop): real clicks
 * on the tray icon and the panel reach the Java callbacks on the library's UI thread.
 */
class StatusBarDesktopTest {
    // A non-ASCII account identifier crosses the boundary in both directions as UTF-8 whatever
    // the JVM's default charset; "CODEX" comes first so its chip starts at a known place.
    private static final String ACCOUNT = "acct-æøå-✓";
    private static final String DOCUMENT = "{\"layout\": \"Cards\", \"darkTheme\": true,"
        + " \"refreshEnabled\": true, \"selectedProvider\": \"\", \"providerFilters\":"
        + " [{\"id\": \"CODEX\", \"label\": \"Codex\"}, {\"id\": \"\", \"label\": \"All\"}],"
        + " \"accounts\": [{\"id\": \"" + ACCOUNT + "\", \"provider\": \"CODEX\","
        + " \"title\": \"Zoë\", \"refreshable\": true, \"windows\": [{\"label\": \"Weekly\","
        + " \"usedPct\": 40, \"remainingPct\": 60}]}]}";

    /** One callback as the host saw it. */
    record Call(String name, String argument, String thread, boolean daemon) {}

    /** Records every callback; {@link #next} waits for one with a bound. */
    static class Recorder implements StatusBarCallbacks {
        final BlockingQueue<Call> calls = new LinkedBlockingQueue<>();

        void record(String name, String argument) {
            Thread t = Thread.currentThread();
            calls.add(new Call(name, argument, t.getName(), t.isDaemon()));
        }

        Call next() throws InterruptedException {
            Call call = calls.poll(15, TimeUnit.SECONDS);
            assertNotNull(call, "no callback arrived");
            return call;
        }

        @Override
        public void onRefresh() {
            record("onRefresh", null);
        }
        @Override
        public void onShow() {
            record("onShow", null);
        }
        @Override
        public void onOpenHide() {
            record("onOpenHide", null);
        }
        @Override
        public void onQuit() {
            record("onQuit", null);
        }
        @Override
        public void onSelectProvider(String id) {
            record("onSelectProvider", id);
        }
        @Override
        public void onRefreshAccount(String id) {
            record("onRefreshAccount", id);
        }
    }

    private StatusBar panel;

    @AfterEach
    void closePanel() {
        if (panel != null) {
            panel.close();
        }
        assertTrue(Desktop.waitUntil(() -> Desktop.trayIcon().isEmpty()), "the icon stayed");
    }

    private Rect open() {
        Rect icon = waitForIcon();
        Desktop.clickCentre(icon);
        AtomicReference<Rect> shown = new AtomicReference<>();
        assertTrue(Desktop.waitUntil(() -> {
            Desktop.visiblePanel().ifPresent(shown::set);
            return shown.get() != null;
        }),
            "the panel did not open");
        return shown.get();
    }

    private static Rect waitForIcon() {
        assertTrue(Desktop.waitUntil(() -> Desktop.trayIcon().isPresent()), "no tray icon");
        return Desktop.trayIcon().orElseThrow();
    }

    private static void assertClosed() {
        assertTrue(Desktop.waitUntil(() -> Desktop.visiblePanel().isEmpty()), "panel stayed open");
    }

    @Test
    void clicksReachTheCallbacksOnTheUiThread() throws Exception {
        Recorder host = new Recorder();
        panel = StatusBar.create(host);
        panel.update(DOCUMENT);

        Rect p = open();
        List<Call> seen = new ArrayList<>();
        seen.add(host.next());
        Desktop.click(p.x() + 20 + 2 + 6, p.y() + 20 + 14); // the Codex chip
        seen.add(host.next());
        Desktop.click(p.x() + 420 - 20 - 14, p.y() + 20 + 14); // header refresh
        seen.add(host.next());
        // The card's refresh button shows on hover at its top right.
        Desktop.move(p.x() + 20 + 380 - 9, p.y() + 60 + 11 + 9);
        Desktop.click(p.x() + 20 + 380 - 9, p.y() + 60 + 11 + 9);
        seen.add(host.next());
        assertTrue(Desktop.visiblePanel().isPresent(), "refresh clicks keep the panel open");
        Desktop.click(p.x() + 420 - 20 - 28, p.bottom() - 10 - 14); // Quit
        seen.add(host.next());
        assertClosed();

        p = open();
        seen.add(host.next());
        Desktop.click(p.x() + 20 + 36, p.bottom() - 10 - 14); // Open app
        seen.add(host.next());
        assertClosed();

        List<String> names = new ArrayList<>();
        for (Call call : seen) {
            names.add(call.argument() == null ? call.name() : call.name() + " " + call.argument());
            assertEquals(StatusBar.UI_THREAD_NAME, call.thread(), call.toString());
            assertTrue(call.daemon(), "the UI thread must not keep the JVM alive");
        }
        assertNotEquals(StatusBar.UI_THREAD_NAME, Thread.currentThread().getName());
        assertEquals(List.of("onShow", "onSelectProvider CODEX", "onRefresh",
                         "onRefreshAccount " + ACCOUNT, "onQuit", "onShow", "onOpenHide"),
            names);
        assertTrue(host.calls.isEmpty(), "unexpected callbacks: " + host.calls);
    }

    @Test
    void anExceptionFromACallbackLeavesThePanelWorking() throws Exception {
        BlockingQueue<String> uncaught = new LinkedBlockingQueue<>();
        Thread.UncaughtExceptionHandler previous = Thread.getDefaultUncaughtExceptionHandler();
        Thread.setDefaultUncaughtExceptionHandler(
            (thread, e) -> uncaught.add(thread.getName() + ": " + e.getMessage()));
        try {
            Recorder host = new Recorder() {
                @Override
                public void onShow() {
                    record("onShow", null);
                    throw new IllegalStateException("host bug");
                }
            };
            panel = StatusBar.create(host);
            panel.update(DOCUMENT);
            Rect p = open();
            assertEquals("onShow", host.next().name());
            assertEquals(
                StatusBar.UI_THREAD_NAME + ": host bug", uncaught.poll(15, TimeUnit.SECONDS));
            Desktop.click(p.x() + 420 - 20 - 28, p.bottom() - 10 - 14); // Quit
            assertEquals("onQuit", host.next().name());
            assertClosed();
        } finally {
            Thread.setDefaultUncaughtExceptionHandler(previous);
        }
    }

    @Test
    void closeInsideACallbackRemovesTheIconAndEndsTheBinding() throws Exception {
        AtomicReference<Throwable> failure = new AtomicReference<>();
        Recorder host = new Recorder() {
            @Override
            public void onQuit() {
                try {
                    panel.close();
                } catch (Throwable t) {
                    failure.set(t);
                }
                record("onQuit", null);
            }
        };
        panel = StatusBar.create(host);
        panel.update(DOCUMENT);
        Rect p = open();
        assertEquals("onShow", host.next().name());
        Desktop.click(p.x() + 420 - 20 - 28, p.bottom() - 10 - 14); // Quit
        assertEquals("onQuit", host.next().name());
        assertEquals(null, failure.get());
        assertTrue(Desktop.waitUntil(() -> Desktop.trayIcon().isEmpty()), "the icon stayed");
        assertTrue(panel.isClosed());
        assertThrows(IllegalStateException.class, () -> panel.update(DOCUMENT));
        panel.close(); // again: nothing
    }

    @Test
    void updatesFromManyThreadsRaceCloseSafely() throws Exception {
        panel = StatusBar.create(new Recorder());
        int threads = 4;
        CountDownLatch warmedUp = new CountDownLatch(threads);
        List<Thread> senders = new ArrayList<>();
        List<Throwable> endings = Collections.synchronizedList(new ArrayList<>());
        for (int t = 0; t < threads; t++) {
            Thread sender = new Thread(() -> {
                try {
                    for (int n = 0;; n++) {
                        panel.update("{\"tooltip\": \"" + n + "\"}");
                        if (n == 200) {
                            warmedUp.countDown();
                        }
                    }
                } catch (Throwable e) {
                    endings.add(e);
                }
            });
            sender.start();
            senders.add(sender);
        }
        assertTrue(warmedUp.await(30, TimeUnit.SECONDS), "the senders did not get going");
        // A freed handle under a sender would crash the JVM here rather than fail the test.
        panel.close();
        for (Thread sender : senders) {
            sender.join(TimeUnit.SECONDS.toMillis(30));
        }
        assertEquals(threads, endings.size());
        for (Throwable ending : endings) {
            assertEquals(IllegalStateException.class, ending.getClass(), ending.toString());
        }
    }

    private static String jarOf(Class<?> c) throws URISyntaxException {
        return Paths.get(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    @Test
    void theExampleHostServesClicksAndQuits() throws Exception {
        String classPath = String.join(File.pathSeparator, jarOf(StatusBar.class),
            jarOf(ExampleHost.class), jarOf(com.sun.jna.Native.class));
        Process example =
            new ProcessBuilder(Paths.get(System.getProperty("java.home"), "bin", "java").toString(),
                "-D" + StatusBar.LIBRARY_PROPERTY + "="
                    + System.getProperty(StatusBar.LIBRARY_PROPERTY),
                "-cp", classPath, ExampleHost.class.getName())
                .start();
        BlockingQueue<String> lines = new LinkedBlockingQueue<>();
        List<String> errors = Collections.synchronizedList(new ArrayList<>());
        Thread reader = new Thread(() -> readLines(example.getInputStream(), lines::add));
        Thread errorReader = new Thread(() -> readLines(example.getErrorStream(), errors::add));
        reader.start();
        errorReader.start();
        try {
            expectLine(lines, "ready");
            Rect p = open();
            expectLine(lines, "callback onShow");
            Desktop.click(p.x() + 420 - 20 - 14, p.y() + 20 + 14); // header refresh
            expectLine(lines, "callback onRefresh");
            expectLine(lines, "refreshed"); // the host's own thread sent the refreshed document
            Desktop.click(p.x() + 420 - 20 - 28, p.bottom() - 10 - 14); // Quit
            expectLine(lines, "callback onQuit");
            expectLine(lines, "closed");
            assertTrue(example.waitFor(30, TimeUnit.SECONDS), "the example host did not exit");
            assertEquals(0, example.exitValue(), "the example host's exit status");
            errorReader.join(TimeUnit.SECONDS.toMillis(10));
            // A clean exit says nothing: no Qt warning from tearing down the UI thread.
            assertEquals(List.of(), errors, "the example host's standard error");
        } finally {
            example.destroyForcibly();
            reader.join(TimeUnit.SECONDS.toMillis(10));
            errorReader.join(TimeUnit.SECONDS.toMillis(10));
        }
    }

    private static void readLines(InputStream stream, Consumer<String> sink) {
        try (BufferedReader in =
                 new BufferedReader(new InputStreamReader(stream, StandardCharsets.UTF_8))) {
            for (String line; (line = in.readLine()) != null;) {
                sink.accept(line);
            }
        } catch (java.io.IOException e) {
            // The process ended.
        }
    }

    private static void expectLine(BlockingQueue<String> lines, String expected)
        throws InterruptedException {
        for (;;) {
            String line = lines.poll(15, TimeUnit.SECONDS);
            assertNotNull(line, "the example host never printed \"" + expected + "\"");
            if (line.equals(expected)) {
                return;
            }
        }
    }
}
