package orvel.brimlock.hostsync.interop;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;

/** A gnutls-serv or gnutls-cli process; destroyed on close. */
final class GnutlsProcess implements AutoCloseable {
    static final Duration BOUND = Duration.ofSeconds(20);

    private final Process process;
    private final Path log;
    private final LinkedBlockingQueue<String> lines = new LinkedBlockingQueue<>();

    private GnutlsProcess(List<String> command, Path log, boolean captureOutput)
        throws IOException {
        this.log = log;
        ProcessBuilder builder = builder(command).redirectError(log.toFile());
        if (!captureOutput) {
            builder.redirectErrorStream(true).redirectOutput(log.toFile());
        }
        process = builder.start();
        if (captureOutput) {
            Thread reader = new Thread(this::collectLines, "gnutls-cli output");
            reader.setDaemon(true);
            reader.start();
        }
    }

    /**
     * A builder for a GnuTLS tool. Libraries preloaded into this JVM (a sanitizer runtime, for
     * one) are not passed on: the tools are the reference peers, not under test.
     */
    static ProcessBuilder builder(List<String> command) {
        ProcessBuilder builder = new ProcessBuilder(command);
        builder.environment().remove("LD_PRELOAD");
        return builder;
    }

    /** Starts gnutls-serv in echo mode on the port and waits until it listens. */
    static GnutlsProcess server(Path dir, int port, List<String> options)
        throws IOException, InterruptedException {
        List<String> command =
            new ArrayList<>(List.of("gnutls-serv", "--echo", "-p", Integer.toString(port)));
        command.addAll(options);
        GnutlsProcess server = new GnutlsProcess(command, dir.resolve("gnutls-serv.log"), false);
        try {
            server.awaitListening(port);
        } catch (IOException | RuntimeException | InterruptedException e) {
            server.close();
            throw e;
        }
        return server;
    }

    /** Starts gnutls-cli towards 127.0.0.1 on the port; its standard output is collected. */
    static GnutlsProcess client(Path dir, int port, List<String> options) throws IOException {
        List<String> command = new ArrayList<>(List.of("gnutls-cli", "-p", Integer.toString(port)));
        command.addAll(options);
        command.add("127.0.0.1");
        return new GnutlsProcess(command, dir.resolve("gnutls-cli.log"), true);
    }

    /** Sends one line of application data through gnutls-cli. */
    void sendLine(String line) throws IOException {
        OutputStream input = process.getOutputStream();
        input.write((line + "\n").getBytes(StandardCharsets.UTF_8));
        input.flush();
    }

    /** Waits for gnutls-cli to print the line; fails once the bound has passed. */
    void awaitLine(String expected) throws InterruptedException, IOException {
        long deadline = System.nanoTime() + BOUND.toNanos();
        List<String> seen = new ArrayList<>();
        while (System.nanoTime() < deadline) {
            String line = lines.poll(100, TimeUnit.MILLISECONDS);
            if (line == null) {
                continue;
            }
            if (line.equals(expected)) {
                return;
            }
            seen.add(line);
        }
        throw new AssertionError(
            "gnutls-cli never printed \"" + expected + "\"; it printed " + seen + "\n" + log());
    }

    String log() throws IOException {
        return Files.exists(log) ? Files.readString(log) : "";
    }

    @Override
    public void close() {
        process.destroy();
        try {
            if (!process.waitFor(5, TimeUnit.SECONDS)) {
                process.destroyForcibly();
                process.waitFor(5, TimeUnit.SECONDS);
            }
        } catch (InterruptedException e) {
            process.destroyForcibly();
            Thread.currentThread().interrupt();
        }
    }

    private void collectLines() {
        try (BufferedReader reader = new BufferedReader(
                 new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = reader.readLine()) != null;) {
                lines.add(line);
            }
        } catch (IOException e) {
            // The process went away; awaitLine reports what was seen.
        }
    }

    /** Polls the kernel's IPv4 socket table until the port is in the LISTEN state. */
    private void awaitListening(int port) throws IOException, InterruptedException {
        long deadline = System.nanoTime() + BOUND.toNanos();
        while (!listening(port)) {
            if (!process.isAlive()) {
                throw new IOException(
                    "gnutls-serv exited with " + process.exitValue() + "\n" + log());
            }
            if (System.nanoTime() > deadline) {
                throw new IOException("gnutls-serv does not listen on port " + port + "\n" + log());
            }
            Thread.sleep(10);
        }
    }

    private static boolean listening(int port) throws IOException {
        String wanted = String.format(":%04X", port);
        for (String line : Files.readAllLines(Path.of("/proc/net/tcp"))) {
            String[] fields = line.trim().split("\\s+");
            // fields[1] is the local address:port, fields[3] the state (0A = LISTEN)
            if (fields.length > 3 && fields[1].endsWith(wanted) && fields[3].equals("0A")) {
                return true;
            }
        }
        return false;
    }
}
