package orvel.brimlock.statusbar;

/**
 * Creates and closes one panel in a JVM of its own and reports on standard output: "created",
 * the load failure's message (exit status 1) or the reason no panel could be built (exit status
 * 3). With the argument "probe" it first prints "true" or "false: <cause>" from the probe.
 */
public final class LoadProbe {
    private LoadProbe() {}

    public static void main(String[] args) {
        if (args.length > 0 && args[0].equals("probe")) {
            UnsatisfiedLinkError cause = StatusBar.unavailabilityCause();
            boolean available = StatusBar.isAvailable();
            System.out.println(
                cause == null ? String.valueOf(available) : available + ": " + cause.getMessage());
        }
        try {
            StatusBar.create(new StatusBarCallbacks() {}).close();
            System.out.println("created");
        } catch (UnsatisfiedLinkError e) {
            System.out.println(e.getMessage());
            System.exit(1);
        } catch (IllegalStateException e) {
            System.out.println(e.getMessage());
            System.exit(3);
        }
    }
}
