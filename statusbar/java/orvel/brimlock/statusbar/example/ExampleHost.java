package orvel.brimlock.statusbar.example;

import java.util.ArrayList;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.TimeUnit;
import orvel.brimlock.statusbar.StatusBar;
import orvel.brimlock.statusbar.StatusBarCallbacks;

/**
 * A small host: two accounts in the tray panel, refreshes that take a moment, provider choices
 * confirmed by the next document, and "Quit" ending the program. Each callback is printed as
 * "callback NAME [ARGUMENT]", the end of each refresh as "refreshed".
 *
 * <p>The callbacks run on the panel's UI thread, so they only record what happened and hand the
 * work to the host's own thread; the slow part (a refresh) runs on a scheduler.
 *
 * <p>Usage: java -Dorvel.brimlock.statusbar.library=/path/to/libBrimlockStatusBar.so -cp
 * brimlock-statusbar.jar:brimlock-statusbar-example.jar:/usr/share/java/jna.jar
 * orvel.brimlock.statusbar.example.ExampleHost
 */
public final class ExampleHost implements StatusBarCallbacks {
    private static final List<String> PROVIDERS = List.of("CODEX", "CLAUDE_CODE");

    private final ScheduledExecutorService work = Executors.newSingleThreadScheduledExecutor();
    private final CountDownLatch quit = new CountDownLatch(1);
    private final Set<String> refreshing = ConcurrentHashMap.newKeySet();
    private volatile String selectedProvider = "";
    private volatile boolean refreshingAll;
    private volatile int refreshCount;
    private StatusBar panel;

    public static void main(String[] args) throws InterruptedException {
        new ExampleHost().run();
    }

    private void run() throws InterruptedException {
        panel = StatusBar.create(this);
        publish();
        System.out.println("ready");
        quit.await();
        work.shutdownNow();
        panel.close();
        System.out.println("closed");
    }

    // Builds the whole state document from the host's own state; sent whole every time.
    private synchronized void publish() {
        StringBuilder json = new StringBuilder("{\"layout\": \"Cards\", \"refreshEnabled\": true");
        json.append(", \"refreshBusy\": ").append(refreshingAll);
        json.append(", \"tooltip\": \"Brimlock example: 2 accounts\"");
        json.append(", \"selectedProvider\": ").append(quote(selectedProvider));
        json.append(", \"providerFilters\": [{\"id\": \"\", \"label\": \"All\"}");
        json.append(", {\"id\": \"CODEX\", \"label\": \"Codex\"}");
        json.append(", {\"id\": \"CLAUDE_CODE\", \"label\": \"Claude Code\"}]");
        json.append(", \"accounts\": [");
        List<String> accounts = new ArrayList<>();
        for (String provider : PROVIDERS) {
            if (!selectedProvider.isEmpty() && !selectedProvider.equals(provider)) {
                continue;
            }
            String id = provider.toLowerCase() + "-work";
            boolean busy = refreshingAll || refreshing.contains(id);
            int used = (31 + 17 * refreshCount + provider.length() * 7) % 100;
            accounts.add("{\"id\": " + quote(id) + ", \"provider\": " + quote(provider)
                + ", \"title\": " + quote(id + "@example.com") + ", \"refreshable\": true"
                + ", \"busy\": " + busy
                + ", \"status\": " + quote(busy ? "Refreshing…" : refreshStatus())
                + ", \"windows\": [{\"label\": \"Weekly\", \"usedPct\": " + used
                + ", \"remainingPct\": " + (100 - used) + ", \"resetLabel\": \"Mon 09:00\"}]}");
        }
        json.append(String.join(", ", accounts)).append("]}");
        panel.update(json.toString());
    }

    private String refreshStatus() {
        int n = refreshCount;
        return n == 0 ? "Not refreshed yet" : "Refreshed " + n + (n == 1 ? " time" : " times");
    }

    private static String quote(String text) {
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

    private static void report(String line) {
        System.out.println("callback " + line);
    }

    // A refresh that takes a moment, on the host's own thread.
    private void refresh(Runnable start, Runnable finish) {
        start.run();
        publish();
        work.schedule(() -> {
            finish.run();
            refreshCount++;
            publish();
            System.out.println("refreshed");
        }, 800, TimeUnit.MILLISECONDS);
    }

    @Override
    public void onRefresh() {
        report("onRefresh");
        work.execute(() -> refresh(() -> refreshingAll = true, () -> refreshingAll = false));
    }

    @Override
    public void onShow() {
        report("onShow");
    }

    @Override
    public void onOpenHide() {
        report("onOpenHide"); // a real host brings its main window to the front here
    }

    @Override
    public void onQuit() {
        report("onQuit");
        quit.countDown();
    }

    @Override
    public void onSelectProvider(String providerId) {
        report("onSelectProvider " + providerId);
        work.execute(() -> {
            selectedProvider = providerId; // confirming the choice ends the panel's pending one
            publish();
        });
    }

    @Override
    public void onRefreshAccount(String accountId) {
        report("onRefreshAccount " + accountId);
        work.execute(
            () -> refresh(() -> refreshing.add(accountId), () -> refreshing.remove(accountId)));
    }
}
