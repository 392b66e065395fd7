package orvel.brimlock.hostsync;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.lang.module.ModuleDescriptor;
import java.lang.module.ModuleFinder;
import java.lang.module.ModuleReference;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.concurrent.TimeUnit;
import java.util.jar.JarFile;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Each load runs in a JVM of its own: a class loads its library once per JVM. */
class LibraryLoadingTest {
    private static final String LIBRARY_FILE = System.mapLibraryName("brimlock_host_tls");
    // The test JVM is started with the build tree's library directory on java.library.path.
    private static final String BUILT_DIR = System.getProperty("java.library.path");

    private record Outcome(int status, String output) {}

    private static Path jarOf(Class<?> c) throws URISyntaxException {
        return Paths.get(c.getProtectionDomain().getCodeSource().getLocation().toURI());
    }

    private static Outcome probe(List<String> jvmOptions, String... probed) throws Exception {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.addAll(jvmOptions);
        command.addAll(
            List.of("-cp", jarOf(LoadProbe.class) + File.pathSeparator + jarOf(NativeHostTls.class),
                LoadProbe.class.getName()));
        command.addAll(List.of(probed));
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        assertTrue(process.waitFor(60, TimeUnit.SECONDS), "the probe JVM did not finish");
        String output =
            new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8).trim();
        return new Outcome(process.exitValue(), output);
    }

    @Test
    void loadsFromThePropertysAbsolutePathOrByName(@TempDir Path empty) throws Exception {
        String built = Paths.get(BUILT_DIR, LIBRARY_FILE).toString();
        List<List<String>> cases = List.of(
            // The property wins even when java.library.path has no such library.
            List.of("-D" + NativeHostTls.LIBRARY_PROPERTY + "=" + built,
                "-Djava.library.path=" + empty),
            List.of("-Djava.library.path=" + BUILT_DIR));
        for (List<String> options : cases) {
            assertEquals(new Outcome(0, "loaded"), probe(options), options.toString());
        }
    }

    @Test
    void aFailureNamesWhatWasTried(@TempDir Path empty) throws Exception {
        String missing = empty.resolve("lib/" + LIBRARY_FILE).toString();
        String property = NativeHostTls.LIBRARY_PROPERTY;
        record Case(List<String> options, List<String> named) {}
        List<Case> cases = List.of(
            new Case(List.of("-D" + property + "=" + missing),
                List.of("cannot load the Brimlock host TLS library", "tried " + missing, property)),
            new Case(List.of("-D" + property + "=" + LIBRARY_FILE),
                List.of(property + " must be an absolute path", "\"" + LIBRARY_FILE + "\"")),
            new Case(List.of("-Djava.library.path=" + empty),
                List.of("tried " + LIBRARY_FILE, "java.library.path " + empty, "set " + property)));
        for (Case c : cases) {
            Outcome outcome = probe(c.options());
            assertEquals(1, outcome.status(), outcome.output());
            for (String text : c.named()) {
                assertTrue(outcome.output().contains(text),
                    "\"" + outcome.output() + "\" should name " + text);
            }
        }
    }

    @Test
    void aLibraryThatIsNotTheBridgeIsNamedAtLoad() throws Exception {
        // Loads fine, binds none of the natives: used directly, then through the probe.
        String other = System.getProperty("brimlock.test.other_library");
        String named = "cannot load the Brimlock host TLS library: " + other
            + " does not bind orvel.brimlock.hostsync.NativeHostTls.open";
        List<String> options = List.of("-D" + NativeHostTls.LIBRARY_PROPERTY + "=" + other);
        Outcome direct = probe(options);
        assertEquals(1, direct.status(), direct.output());
        assertTrue(direct.output().startsWith(named), direct.output());
        Outcome probed = probe(options, "-");
        assertTrue(probed.output().startsWith("false: " + named), probed.output());
    }

    @Test
    void theProbeLeavesTheClassUsable(@TempDir Path empty) throws Exception {
        // Not found at first; once the property names the library, the same JVM uses the class.
        String built = Paths.get(BUILT_DIR, LIBRARY_FILE).toString();
        Outcome outcome = probe(List.of("-Djava.library.path=" + empty), "-", built);
        List<String> lines = outcome.output().lines().toList();
        assertEquals(3, lines.size(), outcome.output());
        assertTrue(
            lines.get(0).startsWith("false: cannot load the Brimlock host TLS library: tried "
                + LIBRARY_FILE + " on java.library.path " + empty),
            lines.get(0));
        assertEquals(List.of("true", "loaded"), lines.subList(1, 3));
        assertEquals(0, outcome.status());
    }

    @Test
    void theJarCarriesItsVersionAndModuleName() throws Exception {
        Path jar = jarOf(NativeHostTls.class);
        assertEquals("native-host-tls.jar", jar.getFileName().toString());
        try (JarFile file = new JarFile(jar.toFile())) {
            String version =
                file.getManifest().getMainAttributes().getValue("Implementation-Version");
            assertNotNull(version, "no Implementation-Version");
            assertTrue(version.matches("\\d+\\.\\d+\\.\\d+"), version);
        }
        ModuleReference module = ModuleFinder.of(jar).find("orvel.brimlock.hostsync").orElseThrow();
        ModuleDescriptor descriptor = module.descriptor();
        assertTrue(descriptor.isAutomatic());
        assertEquals(Set.of("orvel.brimlock.hostsync"), descriptor.packages());
    }
}
