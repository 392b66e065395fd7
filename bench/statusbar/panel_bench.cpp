// Rebuilding the panel as an open panel does on every state document, against parsing the
// same document alone; and the resident set over many updates with the panel open.
//   statusbar_panel_bench [benchmark flags]   the timings
//   statusbar_panel_bench --rss [updates]     resident memory after a warm-up and at the end
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "BLStatusBarControllerProbe.h"
#include "controller/BLStatusBarController.h"
#include "qt/testing/TestPlatform.h"

#include <QGuiApplication>

namespace {

// Indexed with i % 8 by account, so the divisor there must match the number of entries; account 9
// gets CLAUDE_CODE.
const char* const kProviders[] = {"CODEX",       "CLAUDE_CODE", "GROK",  "CURSOR",
                                  "ANTIGRAVITY", "DEVIN",       "DROID", "AMP"};

nlohmann::json window(int i, int w) {
    // The modulus keeps the value within 0 to 100, so the remainder below can't go negative, and
    // the same i and w give the same figure on every run. For i = 12, w = 2: 84 + 26 = 110, which
    // wraps to 9 used and 91 remaining.
    const int used = (i * 7 + w * 13) % 101;
    return {{"label", w == 0   ? "5h"
                      : w == 1 ? "Weekly"
                               : "Opus weekly"},
            {"usedPct", used},
            {"remainingPct", 100 - used},
            {"resetLabel", "in 2h 14m"},
            {"compactResetLabel", "2h"},
            {"resetTooltip", "Resets at 14:05 on 12 March"},
            {"quiet", w == 2}};
}

nlohmann::json account(int i, int windows) {
    nlohmann::json list = nlohmann::json::array();
    for (int w = 0; w < windows; ++w)
        list.push_back(window(i, w));
    std::string id = "account-";
    id += std::to_string(i);
    // nlohmann turns a brace list into an object only when every element is a pair starting with a
    // string; otherwise it becomes an array. That is why resetCredits, whose elements are
    // themselves objects, needs the extra level of braces.
    return {{"id", id},
            {"provider", kProviders[i % 8]},
            {"title", "work@example.com"},
            {"name", "work@example.com"},
            {"planLabel", "Pro"},
            {"status", "Updated 2 minutes ago"},
            {"subtitle", "Team plan"},
            {"alert", i % 10 == 0 ? "Nearly exhausted" : ""},
            {"refreshable", true},
            {"windows", list},
            {"resetAvailable", i % 3},
            {"resetCredits",
             {{{"title", "Banked reset"}, {"label", "Expires in 3 days"}},
              {{"title", "Banked reset"}, {"label", "Expires in 9 days"}, {"urgent", true}}}},
            {"foldedHiddenCount", i % 4 == 0 ? 2 : 0},
            {"tightestIndex", 1},
            {"foldedLabel", "Tightest"}};
}

// The part shared by both documents; the caller must still add "accounts".
nlohmann::json header(const char* layout) {
    return {{"layout", layout},
            {"darkTheme", true},
            {"refreshEnabled", true},
            {"selectedProvider", ""},
            {"providerFilters",
             {{{"id", ""}, {"label", "All"}},
              {{"id", "CODEX"}, {"label", "Codex"}},
              {{"id", "CLAUDE_CODE"}, {"label", "Claude Code"}}}}};
}

std::string fourCardDocument() {
    nlohmann::json document = header("Cards");
    document["accounts"] = nlohmann::json::array();
    for (int i = 0; i < 4; ++i)
        document["accounts"].push_back(account(i, 3));
    return document.dump();
}

std::string compactDocument(int count) {
    nlohmann::json document = header("OneLine");
    // An explicit array, because an untouched value would be dumped as null when count is 0.
    document["accounts"] = nlohmann::json::array();
    // Window counts cycle through 1, 2, 3, so rows differ in content: 200 accounts carry 399
    // windows in all.
    for (int i = 0; i < count; ++i)
        document["accounts"].push_back(account(i, 1 + i % 3));
    return document.dump();
}

// Fonts and painting need a GUI application; the offscreen platform needs no display.
QGuiApplication& application() {
    // Qt keeps references to argc and argv for the application's whole life, so these are static,
    // and the name is a writable array because argv takes char*.
    static int argc = 1;
    static char name[] = "panel-bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Built on the first call only, and after the platform variable is set, since Qt reads it
    // during construction. The 0 passed to setenv lets a platform already chosen in the
    // environment win.
    static QGuiApplication app(argc, argv);
    return app;
}

// A controller on the test backend with its panel open.
struct OpenPanel {
    tk::testing::TestPlatform platform;
    std::shared_ptr<BLStatusBarController> controller;

    explicit OpenPanel(const std::string& document) {
        controller = BLStatusBarController::initWithRefresh(nullptr, nullptr, nullptr, nullptr,
                                                            nullptr, nullptr);
        // The document goes in and its queued work is drained before the click, so the panel opens
        // on this content; the second drain finishes the opening before any timing starts.
        controller->updateWithJSONString(document);
        platform.runPending();
        platform.clickStatusItem();
        platform.runPending();
    }
    ~OpenPanel() {
        // Disposal comes before the last reference held here is dropped, and the final drain runs
        // whatever both steps queued while the platform member still exists.
        controller->dispose();
        controller.reset();
        platform.runPending();
    }
};

void parseOnly(benchmark::State& state, const std::string& document) {
    // Each pass also frees the parsed tree, so the baseline includes its destruction.
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(document));
}

void rebuild(benchmark::State& state, const std::string& document) {
    application();
    // The document is handed over once, outside the timed loop; each pass calls only the rebuild.
    OpenPanel open(document);
    for (auto _ : state) {
        open.controller->rebuildPanelContent();
        benchmark::ClobberMemory();
    }
}

// What the UI thread does for a document that arrives while the panel is open: accept it,
// rebuild, and paint the panel at its screen's scale.
void updateAndPaint(benchmark::State& state, const std::string& document) {
    application();
    OpenPanel open(document);
    // Read once before the loop, so the lookup is not timed.
    const double scale = inspect(open.controller).panel()->backingScaleFactor();
    for (auto _ : state) {
        open.controller->updateWithJSONString(document);
        benchmark::DoNotOptimize(inspect(open.controller).panel()->snapshot(scale));
    }
}

void BM_ParseFourCards(benchmark::State& state) {
    parseOnly(state, fourCardDocument());
}
void BM_RebuildFourCards(benchmark::State& state) {
    rebuild(state, fourCardDocument());
}
void BM_Parse200Compact(benchmark::State& state) {
    parseOnly(state, compactDocument(200));
}
void BM_Rebuild200Compact(benchmark::State& state) {
    rebuild(state, compactDocument(200));
}

// Ten times the accounts of the 200 case, so a time well above tenfold shows that rebuilding grows
// faster than the list.
void BM_Rebuild2000Compact(benchmark::State& state) {
    rebuild(state, compactDocument(2000));
}
void BM_UpdateAndPaint200Compact(benchmark::State& state) {
    updateAndPaint(state, compactDocument(200));
}
void BM_UpdateAndPaint2000Compact(benchmark::State& state) {
    updateAndPaint(state, compactDocument(2000));
}

// These macros register during static initialisation, before main runs, so the --rss path skips
// them simply by returning early.
BENCHMARK(BM_ParseFourCards)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildFourCards)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse200Compact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rebuild200Compact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rebuild2000Compact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateAndPaint200Compact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateAndPaint2000Compact)->Unit(benchmark::kMicrosecond);

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    // statm counts pages: with 4096-byte pages, 1000 resident pages give 4000 KiB. An unreadable
    // file leaves the count at 0.
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Updates alternate between documents (cards, compact, busy spins) as a host's would, with the
// main queue and the clock moving between them.
int residentMemory(int updates) {
    application();
    const std::string documents[] = {fourCardDocument(), compactDocument(40), [] {
                                         // Parsed afresh from the card document, so only the busy
                                         // flags differ from the first entry.
                                         nlohmann::json busy =
                                             nlohmann::json::parse(fourCardDocument());
                                         busy["refreshBusy"] = true;
                                         for (auto& a : busy["accounts"])
                                             a["busy"] = true;
                                         return busy.dump();
                                     }()};
    OpenPanel open(documents[0]);
    // A tenth of the run: of 10000 updates, 1000 come before the baseline sample and 9000 after
    // it. Below 10 updates this is 0, and the baseline precedes the first update.
    const int warmUp = updates / 10;
    long afterWarmUp = 0;
    for (int i = 0; i < updates; ++i) {
        if (i == warmUp)
            afterWarmUp = residentKiB();
        open.controller->updateWithJSONString(documents[i % 3]);
        open.platform.runPending();
        open.platform.advance(0.05);
        if (inspect(open.controller).panel()->contentView())
            (void)inspect(open.controller).panel()->snapshot(1);
    }
    // Sampled while the panel is still open, so teardown doesn't lower the figure.
    const long atEnd = residentKiB();
    std::printf("updates %d\nrss_after_warmup_kib %ld\nrss_at_end_kib %ld\ngrowth_kib %ld\n",
                updates, afterWarmUp, atEnd, atEnd - afterWarmUp);
    // The exit status tells only whether the panel stayed visible throughout to the end; growth is
    // printed, not judged.
    return open.controller->isPanelVisible() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Handled before the benchmark library parses the arguments, as --rss is not one of its flags.
    if (argc >= 2 && std::strcmp(argv[1], "--rss") == 0)
        return residentMemory(argc >= 3 ? std::atoi(argv[2]) : 10000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
