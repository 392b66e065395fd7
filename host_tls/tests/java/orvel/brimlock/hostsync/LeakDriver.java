package orvel.brimlock.hostsync;

/**
 * Opens, drives and closes sessions on every path (completed, failed by the peer, failed by the
 * signer, failed by an argument, never started), then exits. Run under a leak checker, it shows
 * that closing frees everything a session held.
 */
public final class LeakDriver {
    public static void main(String[] args) {
        int rounds = args.length > 0 ? Integer.parseInt(args[0]) : 50;
        byte[] data = new byte[100000];
        for (int i = 0; i < rounds; i++) {
            try (var pair = new TestHost.Pair().handshake()) {
                NativeHostTls.send(pair.client, data);
                TestHost.Pair.flow(pair.client, pair.server);
                NativeHostTls.send(pair.server, data);
                NativeHostTls.plaintext(pair.server);
                // ciphertext left pending in the server and plaintext left in the client
                TestHost.Pair.flow(pair.server, pair.client);
            }
            try (var pair = new TestHost.Pair(new TestHost.Signer(m -> null), null)) {
                TestHost.Pair.flow(pair.client, pair.server);
                expectFailure(() -> TestHost.Pair.flow(pair.server, pair.client));
            }
            try (var pair = new TestHost.Pair()) {
                TestHost.Pair.flow(pair.client, pair.server);
                expectFailure(() -> NativeHostTls.send(pair.server, null));
            }
            TestHost host = TestHost.generate();
            expectFailure(() -> NativeHostTls.open(false, host.spki, new Object(), host.pin));
            long idle = NativeHostTls.open(true, host.spki, host.signer(), null);
            NativeHostTls.close(idle);
        }
        System.out.println("leak driver: " + rounds + " rounds done");
    }

    private static void expectFailure(Runnable call) {
        try {
            call.run();
        } catch (RuntimeException expected) {
            return;
        }
        throw new AssertionError("call did not fail");
    }

    private LeakDriver() {}
}
