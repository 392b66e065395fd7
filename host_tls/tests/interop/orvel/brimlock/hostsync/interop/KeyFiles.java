package orvel.brimlock.hostsync.interop;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Base64;
import java.util.List;
import java.util.concurrent.TimeUnit;

/** A key pair of a GnuTLS peer, generated with certtool into the test's directory. */
final class KeyFiles {
    final Path privateKey;
    final Path publicKey;
    final byte[] spki;
    final byte[] pin;
    private final Path dir;
    private final String name;

    private KeyFiles(Path dir, String name, List<String> keyOptions)
        throws IOException, InterruptedException {
        this.dir = dir;
        this.name = name;
        privateKey = dir.resolve(name + ".key");
        publicKey = dir.resolve(name + ".pub");
        List<String> generate = new ArrayList<>(List.of("--generate-privkey"));
        generate.addAll(keyOptions);
        generate.addAll(List.of("--no-text", "--outfile", privateKey.toString()));
        certtool(generate.toArray(String[] ::new));
        certtool("--load-privkey", privateKey.toString(), "--pubkey-info", "--no-text", "--outfile",
            publicKey.toString());
        spki = pemBody(Files.readString(publicKey, StandardCharsets.US_ASCII), "PUBLIC KEY");
        pin = sha256(spki);
    }

    /** keyOptions are certtool's, for example --key-type=ecdsa --curve=secp256r1. */
    static KeyFiles generate(Path dir, String name, List<String> keyOptions)
        throws IOException, InterruptedException {
        return new KeyFiles(dir, name, keyOptions);
    }

    /**
     * An X.509 chain for this key: a leaf certificate followed by the certificate of the CA that
     * issued it. Returns the PEM file holding both.
     */
    Path x509Chain() throws IOException, InterruptedException {
        Path caKey = dir.resolve(name + "-ca.key");
        Path caCert = dir.resolve(name + "-ca.pem");
        Path leafCert = dir.resolve(name + "-leaf.pem");
        Path caTemplate = dir.resolve(name + "-ca.tmpl");
        Path leafTemplate = dir.resolve(name + "-leaf.tmpl");
        Files.writeString(
            caTemplate, "cn = Interop test CA\nca\ncert_signing_key\nexpiration_days = 2\n");
        Files.writeString(leafTemplate,
            "cn = 127.0.0.1\nip_address = 127.0.0.1\ntls_www_server\ntls_www_client\n"
                + "signing_key\nexpiration_days = 2\n");
        certtool("--generate-privkey", "--key-type=ecdsa", "--curve=secp256r1", "--no-text",
            "--outfile", caKey.toString());
        certtool("--generate-self-signed", "--load-privkey", caKey.toString(), "--template",
            caTemplate.toString(), "--no-text", "--outfile", caCert.toString());
        certtool("--generate-certificate", "--load-privkey", privateKey.toString(),
            "--load-ca-certificate", caCert.toString(), "--load-ca-privkey", caKey.toString(),
            "--template", leafTemplate.toString(), "--no-text", "--outfile", leafCert.toString());
        Path chain = dir.resolve(name + "-chain.pem");
        Files.writeString(chain, Files.readString(leafCert) + Files.readString(caCert));
        return chain;
    }

    static byte[] sha256(byte[] bytes) {
        try {
            return MessageDigest.getInstance("SHA-256").digest(bytes);
        } catch (NoSuchAlgorithmException e) {
            throw new AssertionError(e);
        }
    }

    private static byte[] pemBody(String pem, String label) {
        String begin = "-----BEGIN " + label + "-----";
        String end = "-----END " + label + "-----";
        int from = pem.indexOf(begin);
        int to = pem.indexOf(end);
        if (from < 0 || to < from) {
            throw new IllegalArgumentException("no " + label + " block in certtool output");
        }
        return Base64.getMimeDecoder().decode(pem.substring(from + begin.length(), to));
    }

    private void certtool(String... arguments) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add("certtool");
        command.addAll(List.of(arguments));
        Path log = dir.resolve(name + "-certtool.log");
        Process process = GnutlsProcess.builder(command)
                              .redirectErrorStream(true)
                              .redirectOutput(log.toFile())
                              .redirectInput(ProcessBuilder.Redirect.from(new File("/dev/null")))
                              .start();
        if (!process.waitFor(60, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new IOException("certtool did not finish: " + command);
        }
        if (process.exitValue() != 0) {
            throw new IOException("certtool failed: " + command + "\n" + Files.readString(log));
        }
    }
}
