package orvel.brimlock.statusbar;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.time.Duration;
import java.time.Instant;
import java.util.ArrayList;
import java.util.List;
import java.util.Optional;
import java.util.concurrent.TimeUnit;
import java.util.function.BooleanSupplier;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The X display the tests run on (run-on-desktop starts it): the panel's windows found through
 * the window tree, and real pointer clicks. Every wait polls its condition with a bound.
 */
final class Desktop {
    private Desktop() {}

    /** A window's rectangle in X's coordinates: origin top-left, y down. */
    record Rect(String id, int x, int y, int width, int height) {
        int bottom() {
            return y + height;
        }
    }

    // Lines such as:  0x400006 "brimlock-statusbar": ("brimlock-statusbar" ...)  22x22+0+0  +1417+1
    private static final Pattern WINDOW = Pattern.compile(
        "(0x[0-9a-f]+) \"brimlock-statusbar\": \\([^)]*\\)\\s+(\\d+)x(\\d+)[+-]-?\\d+[+-]-?\\d+"
        + "\\s+\\+(-?\\d+)\\+(-?\\d+)");

    static String run(String... command) {
        try {
            Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
            byte[] out = process.getInputStream().readAllBytes();
            if (!process.waitFor(10, TimeUnit.SECONDS)) {
                process.destroyForcibly();
            }
            return new String(out, StandardCharsets.UTF_8);
        } catch (IOException e) {
            throw new AssertionError("cannot run " + command[0], e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }

    private static List<Rect> panelWindows() {
        List<Rect> out = new ArrayList<>();
        Matcher m = WINDOW.matcher(run("xwininfo", "-root", "-tree"));
        while (m.find()) {
            out.add(new Rect(m.group(1), Integer.parseInt(m.group(4)), Integer.parseInt(m.group(5)),
                Integer.parseInt(m.group(2)), Integer.parseInt(m.group(3))));
        }
        return out;
    }

    private static boolean viewable(Rect window) {
        return run("xwininfo", "-id", window.id()).contains("IsViewable");
    }

    static Optional<Rect> trayIcon() {
        return panelWindows()
            .stream()
            .filter(w -> w.width() >= 16 && w.width() <= 32 && w.y() < 24 && viewable(w))
            .findFirst();
    }

    static Optional<Rect> visiblePanel() {
        return panelWindows().stream().filter(w -> w.width() == 420 && viewable(w)).findFirst();
    }

    static void move(int x, int y) {
        run("xdotool", "mousemove", Integer.toString(x), Integer.toString(y));
    }

    static void click(int x, int y) {
        run("xdotool", "mousemove", Integer.toString(x), Integer.toString(y), "click", "1");
    }

    static void clickCentre(Rect r) {
        click(r.x() + r.width() / 2, r.y() + r.height() / 2);
    }

    static boolean waitUntil(BooleanSupplier condition) {
        Instant deadline = Instant.now().plus(Duration.ofSeconds(15));
        while (!condition.getAsBoolean()) {
            if (Instant.now().isAfter(deadline)) {
                return false;
            }
            try {
                Thread.sleep(20);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return false;
            }
        }
        return true;
    }
}
