package orvel.brimlock.hostsync;

/**
 * Loads the bridge in a JVM of its own and reports the outcome on standard output: "loaded"
 * once a native method answers, else the load failure's message (exit status 1).
 */
public final class LoadProbe {
    private LoadProbe() {}

    public static void main(String[] args) {
        try {
            NativeHostTls.peerPin(Long.MAX_VALUE);
            System.out.println("unexpected: an unknown handle was accepted");
            System.exit(2);
        } catch (UnsatisfiedLinkError e) {
            System.out.println(e.getMessage());
            System.exit(1);
        } catch (RuntimeException e) {
            // The library answered: the handle is unknown to it.
            System.out.println("loaded");
        }
    }
}
