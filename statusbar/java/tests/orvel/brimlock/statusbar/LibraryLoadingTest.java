package orvel.brimlock.statusbar;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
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

    private static Outcome probe(List<String> jvmOptions) throws Exception {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(jvmOptions);
        command.addAll(List.of("-cp", String.join(File.pathSeparator, jarOf(LoadProbe.class),
            jarOf(StatusBar.class), jarOf(com.sun.jna.Native.class)), LoadProbe.class.getName()));
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        byte[] out = process.getInputStream().readAllBytes();
        assertTrue(process.waitFor(60, TimeUnit.SECONDS), "the probe JVM did not finish");
        // Qt may add its own lines on standard error: the probe's answer is the first line.
        String first = new String(out, StandardCharsets.UTF_8).lines().findFirst().orElse("");
        return new Outcome(process.exitValue(), first);
    }

    @Test
    void loadsFromThePropertysAbsolutePathOrByName(@TempDir Path empty) throws Exception {
        List<List<String>> cases = List.of(
            List.of("-D" + PROPERTY + "=" + BUILT, "-Djna.library.path=" + empty),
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
        List<Case> cases = List.of(
            new Case(List.of("-D" + PROPERTY + "=" + missing),
                List.of("cannot load the Brimlock status panel library", "tried " + missing,
                    PROPERTY)),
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
