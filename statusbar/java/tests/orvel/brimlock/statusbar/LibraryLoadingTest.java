package orvel.brimlock.statusbar;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Each load runs in a JVM of its own, on the test's display. */
class LibraryLoadingTest {
    // The test JVM is given the built library's absolute path.
    private static final Path BUILT = Paths.get(System.getProperty(StatusBar.LIBRARY_PROPERTY));
    private static final String PROPERTY = StatusBar.LIBRARY_PROPERTY;

    private record Outcome(int status, String output) {}

    private static String jarOf(Class<?> c) throws URISyntaxException {
        return Paths.get(c.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }

    private static Outcome probe(List<String> jvmOptions, String... args) throws Exception {
        return probe(jvmOptions, Map.of(), args);
    }

    // environment: variables to set, or to remove where the value is null.
    private static Outcome probe(
        List<String> jvmOptions, Map<String, String> environment, String... args) throws Exception {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(jvmOptions);
        command.addAll(List.of("-cp",
            String.join(File.pathSeparator, jarOf(LoadProbe.class), jarOf(StatusBar.class),
                jarOf(com.sun.jna.Native.class)),
            LoadProbe.class.getName()));
        command.addAll(List.of(args));
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        environment.forEach((name, value) -> {
            if (value == null) {
                builder.environment().remove(name);
            } else {
                builder.environment().put(name, value);
            }
        });
        Process process = builder.start();
        byte[] out = process.getInputStream().readAllBytes();
        assertTrue(process.waitFor(60, TimeUnit.SECONDS), "the probe JVM did not finish");
        // Qt may add its own lines on standard error: the probe's answers come first.
        String answer = new String(out, StandardCharsets.UTF_8)
                            .lines()
                            .limit(args.length + 1)
                            .collect(Collectors.joining("\n"));
        return new Outcome(process.exitValue(), answer);
    }

    @Test
    void aLibraryThatIsNotThePanelIsNamedAtLoad() throws Exception {
        String other = System.getProperty("brimlock.test.other_library");
        String named = "cannot load the Brimlock status panel library: " + other
            + " does not export bl_statusbar_create";
        List<String> options = List.of("-D" + PROPERTY + "=" + other);
        Outcome direct = probe(options);
        assertEquals(1, direct.status(), direct.output());
        assertTrue(direct.output().startsWith(named), direct.output());
        Outcome probed = probe(options, "probe");
        assertTrue(probed.output().startsWith("false: " + named), probed.output());
    }

    @Test
    void theProbeLoadsWithoutCreatingAPanel() throws Exception {
        // No display at all: the library is available all the same, and create says why not.
        Map<String, String> noDisplay = new HashMap<>();
        for (String variable :
            List.of("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM")) {
            noDisplay.put(variable, null);
        }
        Outcome outcome = probe(List.of("-D" + PROPERTY + "=" + BUILT), noDisplay, "probe");
        assertEquals(
            new Outcome(3,
                "true\nthe status panel could not be created: no display (set"
                    + " DISPLAY or WAYLAND_DISPLAY), or the process runs a Qt application without a GUI"),
            outcome);
    }

    @Test
    void anUnreachableDisplayIsNamed() throws Exception {
        Map<String, String> environment = new HashMap<>();
        environment.put("DISPLAY", ":" + unusedDisplayNumber());
        environment.put("WAYLAND_DISPLAY", null);
        environment.put("XDG_RUNTIME_DIR", null);
        environment.put("QT_QPA_PLATFORM", null);
        Outcome outcome = probe(List.of("-D" + PROPERTY + "=" + BUILT), environment);
        assertEquals(3, outcome.status(), outcome.output());
        assertTrue(outcome.output().contains(
                       "no display could be reached at DISPLAY=" + environment.get("DISPLAY")),
            outcome.output());
    }

    // A display number no X server here listens on: neither its socket nor its lock file exists.
    private static int unusedDisplayNumber() {
        for (int number = 4000;; ++number) {
            if (!new File("/tmp/.X11-unix/X" + number).exists()
                && !new File("/tmp/.X" + number + "-lock").exists()) {
                return number;
            }
        }
    }

    @Test
    void loadsFromThePropertysAbsolutePathOrByName(@TempDir Path empty) throws Exception {
        List<List<String>> cases =
            List.of(List.of("-D" + PROPERTY + "=" + BUILT, "-Djna.library.path=" + empty),
                // By name: JNA finds the versioned file (libBrimlockStatusBar.so.0) too.
                List.of("-Djna.library.path=" + BUILT.getParent()));
        for (List<String> options : cases) {
            assertEquals(new Outcome(0, "created"), probe(options), options.toString());
        }
    }

    @Test
    void aFailureNamesWhatWasTried(@TempDir Path empty) throws Exception {
        String missing = empty.resolve("lib/libBrimlockStatusBar.so").toString();
        record Case(List<String> options, List<String> named) {}
        List<Case> cases = List.of(new Case(List.of("-D" + PROPERTY + "=" + missing),
                                       List.of("cannot load the Brimlock status panel library",
                                           "tried " + missing, PROPERTY)),
            new Case(List.of("-D" + PROPERTY + "=libBrimlockStatusBar.so"),
                List.of(PROPERTY + " must be an absolute path", "\"libBrimlockStatusBar.so\"")),
            new Case(List.of("-Djna.library.path=" + empty, "-Djava.library.path=" + empty),
                List.of("tried libBrimlockStatusBar.so", "jna.library.path " + empty,
                    "java.library.path " + empty, "set " + PROPERTY)));
        for (Case c : cases) {
            Outcome outcome = probe(c.options());
            assertEquals(1, outcome.status(), outcome.output());
            for (String text : c.named()) {
                assertTrue(outcome.output().contains(text),
                    "\"" + outcome.output() + "\" should name " + text);
            }
        }
    }
}
