package orvel.brimlock.example;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Properties;
import java.util.UUID;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * A JVM host that updates itself with swivane-helper, run from a bundle made by
 * packaging/jvm-bundle (see "Packaging a JVM host as a bundle" in docs/host-integration.md).
 *
 * <p>At start it finishes an update it handed off before (status, then confirm or discard),
 * then looks for an offer of a newer release; a real host downloads one, this one reads
 * {@code offer.properties} from its state directory ({@code archive}, {@code size},
 * {@code sha256}, {@code releaseSequence}, {@code teamId}, {@code helper}). With an offer it
 * prepares the update, starts install without waiting for it, and exits once install has
 * accepted the hand-off. Otherwise it keeps running until a file {@code stop-<release>} appears.
 * What it did is written to the state directory ({@code running-<release>},
 * {@code confirmed-<release>}, {@code failed-<release>}) for whoever watches it.
 *
 * <p>The helper is started with ProcessBuilder and the environment the launcher left: nothing of
 * it reaches the new release, which the helper starts as the desktop session would.
 */
public final class UpdatingHost {
    private static final long ACCEPT_WAIT_MILLIS = 60_000;

    private UpdatingHost() {}

    public static void main(String[] args) throws Exception {
        // The launcher is Contents/MacOS/<name>: the helper identifies the host by that program.
        Path executable =
            Path.of(ProcessHandle.current().info().command().orElseThrow()).toRealPath();
        Path bundle = executable.getParent().getParent().getParent();
        String plist = Files.readString(bundle.resolve("Contents/Info.plist"));
        String appId = plistString(plist, "CFBundleIdentifier");
        long release = Long.parseLong(plistString(plist, "SwivaneRelease"));
        Path state = stateDirectory(appId);
        Files.createDirectories(state);
        Files.writeString(
            state.resolve("running-" + release), ProcessHandle.current().pid() + "\n");

        Path pending = state.resolve("transaction");
        if (Files.exists(pending)) {
            finishUpdate(state, release, Files.readString(pending).trim(),
                Files.readString(state.resolve("helper")).trim());
            Files.delete(pending);
        }

        Properties offer = new Properties();
        Path offerFile = state.resolve("offer.properties");
        if (Files.exists(offerFile)) {
            try (InputStream in = Files.newInputStream(offerFile)) {
                offer.load(in);
            }
        }
        if (Long.parseLong(offer.getProperty("releaseSequence", "-1")) > release) {
            try {
                update(state, bundle, appId, release, offer);
                System.exit(0); // the helper swaps the bundles once this process has ended
            } catch (IOException | InterruptedException failure) {
                Files.writeString(state.resolve("failed-" + release), failure.getMessage() + "\n");
            }
        }
        Path stop = state.resolve("stop-" + release);
        while (!Files.exists(stop)) {
            Thread.sleep(20);
        }
    }

    /** Prepares the offered release and hands off to install; returns once it has accepted. */
    private static void update(Path state, Path bundle, String appId, long release,
        Properties offer) throws IOException, InterruptedException {
        String helper = offer.getProperty("helper", "/usr/bin/swivane-helper");
        Path request = state.resolve("request.json");
        Files.writeString(request,
            "{" + field("transactionId", quoted(UUID.randomUUID().toString())) + ", "
                + field("target", quoted(bundle.toString())) + ", "
                + field("archive", quoted(offer.getProperty("archive"))) + ", "
                + field("size", offer.getProperty("size")) + ", "
                + field("sha256", quoted(offer.getProperty("sha256"))) + ", "
                + field("appId", quoted(appId)) + ", "
                + field("teamId", quoted(offer.getProperty("teamId"))) + ", "
                + field("installedSequence", Long.toString(release)) + ", "
                + field("releaseSequence", offer.getProperty("releaseSequence")) + ", "
                + field("hostPid", Long.toString(ProcessHandle.current().pid())) + "}\n");
        String directory = run(helper, "prepare", request.toString());
        // The new release learns where its transaction is from the host's own settings.
        Files.writeString(state.resolve("helper"), helper + "\n");
        Files.writeString(state.resolve("transaction"), directory + "\n");

        // Install outlives this process: its output goes to files, never to pipes that close
        // when the JVM exits.
        Process install = new ProcessBuilder(helper, "install", directory)
                              .redirectOutput(state.resolve("install.out").toFile())
                              .redirectError(state.resolve("install.err").toFile())
                              .start();
        Path accepted = Path.of(directory, "accepted");
        long deadline = System.currentTimeMillis() + ACCEPT_WAIT_MILLIS;
        while (!Files.exists(accepted)) {
            if (!install.isAlive() || System.currentTimeMillis() > deadline) {
                Files.deleteIfExists(state.resolve("transaction"));
                throw new IOException("install did not accept: "
                    + Files.readString(state.resolve("install.err")).trim());
            }
            Thread.sleep(20);
        }
    }

    /** The first start of a new release (or of the old one after a failed update). */
    private static void finishUpdate(Path state, long release, String directory, String helper)
        throws IOException, InterruptedException {
        try {
            String status = run(helper, "status", directory);
            if (status.equals("installed")) {
                run(helper, "confirm", directory);
                Files.writeString(state.resolve("confirmed-" + release), directory + "\n");
            } else {
                run(helper, "discard", directory);
            }
        } catch (IOException failure) {
            Files.writeString(state.resolve("failed-" + release), failure.getMessage() + "\n");
        }
    }

    /** Runs one helper command and returns its one line of output, or fails with its message. */
    private static String run(String helper, String command, String path)
        throws IOException, InterruptedException {
        Process process = new ProcessBuilder(List.of(helper, command, path)).start();
        process.getOutputStream().close();
        byte[] out = process.getInputStream().readAllBytes();
        byte[] err = process.getErrorStream().readAllBytes();
        if (process.waitFor() != 0) {
            throw new IOException(command + ": " + new String(err, StandardCharsets.UTF_8).trim());
        }
        return new String(out, StandardCharsets.UTF_8).trim();
    }

    /** $XDG_STATE_HOME/appId, else ~/.local/state/appId (HOME first: user.home ignores it). */
    private static Path stateDirectory(String appId) {
        String base = System.getenv("XDG_STATE_HOME");
        if (base != null && base.startsWith("/")) {
            return Path.of(base, appId);
        }
        String home = System.getenv("HOME");
        if (home == null || !home.startsWith("/")) {
            home = System.getProperty("user.home");
        }
        return Path.of(home, ".local", "state", appId);
    }

    private static String plistString(String plist, String key) {
        Matcher matcher =
            Pattern.compile("<key>" + Pattern.quote(key) + "</key>\\s*<string>([^<]*)</string>")
                .matcher(plist);
        if (!matcher.find()) {
            throw new IllegalStateException("Info.plist has no " + key);
        }
        return matcher.group(1);
    }

    private static String field(String key, String json) {
        return quoted(key) + ": " + json;
    }

    private static String quoted(String text) {
        StringBuilder out = new StringBuilder("\"");
        for (char c : text.toCharArray()) {
            if (c == '"' || c == '\\') {
                out.append('\\').append(c);
            } else if (c < 0x20) {
                out.append(String.format("\\u%04x", (int) c));
            } else {
                out.append(c);
            }
        }
        return out.append('"').toString();
    }
}
