package orvel.brimlock.bench;

/** Runs one step repeatedly and reports completed steps per second, after a warm-up. */
final class Rate {
    interface Step {
        void run() throws Exception;
    }

    private Rate() {}

    /**
     * Warms up for min(seconds, 1) s, then measures for {@code seconds}; returns steps per second.
     */
    static double measure(double seconds, Step step) throws Exception {
        return measure(seconds, step, () -> {});
    }

    /** As above; {@code measuring} runs once between the warm-up and the measurement. */
    static double measure(double seconds, Step step, Runnable measuring) throws Exception {
        long warmUntil = System.nanoTime() + (long) (Math.min(seconds, 1.0) * 1e9);
        while (System.nanoTime() < warmUntil) {
            step.run();
        }
        measuring.run();
        long start = System.nanoTime();
        long until = start + (long) (seconds * 1e9);
        long runs = 0;
        do {
            step.run();
            ++runs;
        } while (System.nanoTime() < until);
        return runs / ((System.nanoTime() - start) / 1e9);
    }

    static double secondsArgument(String[] args) {
        double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 3.0;
        if (!(seconds > 0)) {
            throw new IllegalArgumentException("seconds per figure must be positive");
        }
        return seconds;
    }

    static void print(String name, double value) {
        System.out.printf("%s %.1f%n", name, value);
    }
}
