package orvel.brimlock.bench;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.StandardCharsets;
import java.util.Map;

/**
 * Runs one step repeatedly and reports completed steps per second of the measuring thread's CPU
 * time: a figure then does not depend on how often other work on a shared machine takes the CPU
 * away, and, as on an idle machine with cores to spare, the JVM's compiler and collector threads
 * run beside it. Serves rounds of figures to bench/host_tls/run, which interleaves the rounds of
 * every side.
 */
final class Rate {
    private static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();

    interface Step {
        void run() throws Exception;
    }

    interface Figure {
        void run(double seconds) throws Exception;
    }

    private Rate() {}

    /** CPU time of the calling thread, in ns. */
    static long threadCpuNanos() {
        return THREADS.getCurrentThreadCpuTime();
    }

    /** Warms up for a tenth of {@code seconds}, then measures; returns steps per second. */
    static double measure(double seconds, Step step) throws Exception {
        return measure(seconds, step, () -> {});
    }

    /** As above; {@code measuring} runs once between the warm-up and the measurement. */
    static double measure(double seconds, Step step, Runnable measuring) throws Exception {
        long warmUntil = threadCpuNanos() + (long) (seconds / 10 * 1e9);
        while (threadCpuNanos() < warmUntil) {
            step.run();
        }
        measuring.run();
        long start = threadCpuNanos();
        long until = start + (long) (seconds * 1e9);
        long runs = 0;
        do {
            step.run();
            ++runs;
        } while (threadCpuNanos() < until);
        return runs / ((threadCpuNanos() - start) / 1e9);
    }

    /**
     * As {@link #measure(double, Step)}, over the wall clock: what a user waits for, collector
     * pauses included.
     */
    static double measureWall(double seconds, Step step) throws Exception {
        long warmUntil = System.nanoTime() + (long) (seconds / 10 * 1e9);
        while (System.nanoTime() < warmUntil) {
            step.run();
        }
        long start = System.nanoTime();
        long until = start + (long) (seconds * 1e9);
        long runs = 0;
        do {
            step.run();
            ++runs;
        } while (System.nanoTime() < until);
        return runs / ((System.nanoTime() - start) / 1e9);
    }

    /**
     * Reads lines "figure seconds" from standard input until it ends; answers each by running the
     * named figure, which prints lines "name value", and then a line ".". A figure a side does
     * not have answers with the "." alone.
     */
    static void serve(Map<String, Figure> figures) throws Exception {
        BufferedReader in =
            new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
        for (String line; (line = in.readLine()) != null;) {
            String[] words = line.trim().split("\\s+");
            double seconds = words.length == 2 ? Double.parseDouble(words[1]) : Double.NaN;
            if (!(seconds > 0)) {
                throw new IOException("expected \"<figure> <seconds>\", got \"" + line + "\"");
            }
            Figure figure = figures.get(words[0]);
            if (figure != null) {
                figure.run(seconds);
            }
            System.out.println(".");
            System.out.flush();
        }
    }

    static void print(String name, double value) {
        System.out.printf("%s %.4f%n", name, value);
    }
}
