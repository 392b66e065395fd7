package orvel.brimlock.hostsync;

/**
 * Loads the bridge in a JVM of its own and reports on standard output. Each argument first runs
 * the probe, after setting the library property to that argument ("-" leaves it as it is), and
 * prints "true" or "false: <cause>". Then the class is used: "loaded" once a native method
 * answers, else the load failure's message (exit status 1).
 */
public final class LoadProbe {
    private LoadProbe() {}

    public static void main(String[] args) {
        for (String library : args) {
            if (!library.equals("-")) {
                System.setProperty(NativeHostTls.LIBRARY_PROPERTY, library);
            }
            UnsatisfiedLinkError cause = HostTlsLibrary.unavailabilityCause();
            boolean available = HostTlsLibrary.isAvailable();
            System.out.println(
                cause == null ? String.valueOf(available) : available + ": " + cause.getMessage());
        }
        try {
            NativeHostTls.peerPin(Long.MAX_VALUE);
            System.out.println("unexpected: an unknown handle was accepted");
            System.exit(2);
        } catch (UnsatisfiedLinkError | NoClassDefFoundError e) {
            System.out.println(e.getMessage());
            System.exit(1);
        } catch (RuntimeException e) {
            // The library answered: the handle is unknown to it.
            System.out.println("loaded");
        }
    }
}
