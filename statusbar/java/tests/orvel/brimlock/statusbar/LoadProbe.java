package orvel.brimlock.statusbar;

/**
 * Creates and closes one panel in a JVM of its own and reports on standard output: "created",
 * or the load failure's message (exit status 1).
 */
public final class LoadProbe {
    private LoadProbe() {}

    public static void main(String[] args) {
        try {
            StatusBar.create(new StatusBarCallbacks() {}).close();
            System.out.println("created");
        } catch (UnsatisfiedLinkError e) {
            System.out.println(e.getMessage());
            System.exit(1);
        }
    }
}
