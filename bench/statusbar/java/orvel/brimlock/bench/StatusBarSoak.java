package orvel.brimlock.bench;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.stream.Stream;
import orvel.brimlock.statusbar.StatusBar;
import orvel.brimlock.statusbar.StatusBarCallbacks;

/**
 * The Java binding under a steady stream of documents, as a busy JVM host drives the panel: the
 * panel opened by a real click on its tray icon, then documents at a fixed rate for a fixed time,
 * six accounts whose figures and layout keep changing. Prints, after a warm-up, the growth per
 * hour of the resident set (the JVM's own heap included), descriptors and threads; then how far
 * the panel is behind at the end and how long close takes.
 *
 * <p>java -Dorvel.brimlock.statusbar.library=... orvel.brimlock.bench.StatusBarSoak SECONDS RATE
 */
public final class StatusBarSoak {
    private StatusBarSoak() {}

    private static final String[] PROVIDERS = {
        "CODEX", "CLAUDE_CODE", "GROK", "CURSOR", "DEVIN", "AMP"};
    private static final Pattern ICON = Pattern.compile(
        "\"brimlock-statusbar\": \\([^)]*\\)\\s+(\\d+)x(\\d+)[+-]-?\\d+[+-]-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)");

    record Sample(double rssKiB, double descriptors, double threads) {}

    static Sample sample() throws IOException {
        String[] statm = Files.readString(Path.of("/proc/self/statm")).trim().split(" ");
        return new Sample(
            Long.parseLong(statm[1]) * 4.0, count("/proc/self/fd"), count("/proc/self/task"));
    }

    static double count(String dir) throws IOException {
        try (Stream<Path> entries = Files.list(Path.of(dir))) {
            return entries.count();
        }
    }

    static String run(String... command) throws IOException, InterruptedException {
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        byte[] out = process.getInputStream().readAllBytes();
        process.waitFor(10, TimeUnit.SECONDS);
        return new String(out, StandardCharsets.UTF_8);
    }

    static boolean openPanel(AtomicBoolean shown) throws IOException, InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
        while (!shown.get() && System.nanoTime() < deadline) {
            Matcher m = ICON.matcher(run("xwininfo", "-root", "-tree"));
            while (m.find()) {
                int w = Integer.parseInt(m.group(1)), h = Integer.parseInt(m.group(2));
                int x = Integer.parseInt(m.group(3)), y = Integer.parseInt(m.group(4));
                if (w < 16 || w > 32 || y >= 24) {
                    continue;
                }
                run("xdotool", "mousemove", Integer.toString(x + w / 2),
                    Integer.toString(y + h / 2), "click", "1");
                break;
            }
            for (int i = 0; i < 50 && !shown.get(); ++i) {
                Thread.sleep(20);
            }
        }
        return shown.get();
    }

    static String document(long seq) {
        StringBuilder json =
            new StringBuilder("{\"refreshEnabled\":true,\"darkTheme\":true,\"layout\":\"")
                .append((seq / 250) % 2 == 1 ? "OneLine" : "Cards")
                .append("\",\"tooltip\":\"update ")
                .append(seq)
                .append("\",\"accounts\":[");
        for (int a = 0; a < 6; ++a) {
            long used = (seq + a * 17) % 101;
            if (a > 0) {
                json.append(',');
            }
            json.append("{\"id\":\"acct-")
                .append(a)
                .append("\",\"provider\":\"")
                .append(PROVIDERS[a])
                .append(
                    "\",\"title\":\"work@example.com\",\"name\":\"work@example.com\",\"refreshable\":true,")
                .append("\"busy\":")
                .append((seq + a) % 40 == 0)
                .append(",\"windows\":[{\"label\":\"5h\",\"usedPct\":")
                .append(used)
                .append(",\"remainingPct\":")
                .append(100 - used)
                .append(
                    ",\"resetLabel\":\"in 2h\",\"compactResetLabel\":\"2h\"},{\"label\":\"Weekly\",\"usedPct\":")
                .append(used / 2)
                .append("}]}");
        }
        return json.append("]}").toString();
    }

    static double probe() {
        long start = System.nanoTime();
        StatusBar probe = StatusBar.create(new StatusBarCallbacks() {});
        double took = (System.nanoTime() - start) / 1e9;
        probe.close();
        return took;
    }

    public static void main(String[] args) throws Exception {
        double duration = args.length > 0 ? Double.parseDouble(args[0]) : 600;
        double rate = args.length > 1 ? Double.parseDouble(args[1]) : 50;
        AtomicBoolean shown = new AtomicBoolean();
        StatusBar panel = StatusBar.create(new StatusBarCallbacks() {
            @Override
            public void onShow() {
                shown.set(true);
            }
        });
        panel.update(document(0));
        if (!openPanel(shown)) {
            System.err.println("soak host: the panel did not open on a click of the tray icon");
            System.exit(1);
        }
        long period = (long) (1e9 / rate);
        double warmUp = Math.min(60, duration / 5);
        long start = System.nanoTime();
        Sample first = null;
        double firstAt = 0;
        long seq = 1;
        for (long next = start; (System.nanoTime() - start) / 1e9 < duration;
             next += period, ++seq) {
            long wait = next - System.nanoTime();
            if (wait > 0) {
                TimeUnit.NANOSECONDS.sleep(wait);
            }
            panel.update(document(seq));
            if (first == null && (System.nanoTime() - start) / 1e9 >= warmUp) {
                first = sample();
                firstAt = (System.nanoTime() - start) / 1e9;
            }
        }
        Sample last = sample();
        double span = ((System.nanoTime() - start) / 1e9 - firstAt) / 3600;
        // A create is a synchronous hop to the UI thread: it returns once the UI thread has
        // worked through what was queued before it; a second probe, with nothing queued, is what
        // a create costs by itself.
        double behind = probe();
        double backlog = Math.max(0, behind - probe());
        long closeStart = System.nanoTime();
        panel.close();
        double close = (System.nanoTime() - closeStart) / 1e9;
        System.out.printf("host Java%nupdates %d%nrate_hz %.0f%nmeasured_minutes %.1f%n", seq - 1,
            rate, span * 60);
        System.out.printf(
            "rss_mib_per_hour %.2f%n", (last.rssKiB() - first.rssKiB()) / 1024 / span);
        System.out.printf("descriptors_per_hour %.1f%nthreads_per_hour %.1f%n",
            (last.descriptors() - first.descriptors()) / span,
            (last.threads() - first.threads()) / span);
        System.out.printf("backlog_s %.4f%nbacklog_documents %.1f%ndispose_s %.4f%n", backlog,
            backlog * rate, close);
    }
}
