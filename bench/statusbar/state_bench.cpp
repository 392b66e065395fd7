// Accepting a state document as the panel does it, against parsing the same text alone.
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "model/BLStateDocument.h"

namespace {

// Builds one large JSON state document and times two ways of taking it in. hundredAccountDocument
// dumps the document to text, documentText keeps that text for the whole run, and both benchmarks
// read the same string through it. Both report bytes processed from that text's size, so the two
// throughputs compare directly, and the gap between the times is what the accept step costs beyond
// a bare parse. The values come only from loop counters and constants, so every run gets the same
// input.
const char* const kProviders[] = {"CODEX",       "CLAUDE_CODE", "GROK",  "CURSOR",
                                  "ANTIGRAVITY", "DEVIN",       "DROID", "AMP"};

// A document as a busy host sends it: 100 accounts of three windows and two reset credits each.
std::string hundredAccountDocument() {
    nlohmann::json accounts = nlohmann::json::array();
    for (int i = 0; i < 100; ++i) {
        nlohmann::json windows = nlohmann::json::array();
        for (int w = 0; w < 3; ++w) {
            // The modulus keeps the used share within 0 to 100, and the two shares add up to 100:
            // account 14, window 1 gives (98 + 13) % 101 = 10 used and 90 remaining.
            windows.push_back({{"label", w == 0   ? "5h"
                                         : w == 1 ? "Weekly"
                                                  : "Opus weekly"},
                               {"usedPct", (i * 7 + w * 13) % 101},
                               {"remainingPct", 100 - (i * 7 + w * 13) % 101},
                               {"resetLabel", "Resets in 2h 14m"},
                               {"compactResetLabel", "2h"},
                               {"resetTooltip", "Resets at 14:05 on 12 March"},
                               {"quiet", w == 2}});
        }
        // Providers repeat every eight accounts, so account 8 is CODEX again. The 8 is the length
        // of kProviders; shortening that table without changing it would read past the end.
        accounts.push_back({{"id", "account-" + std::to_string(i)},
                            {"provider", kProviders[i % 8]},
                            {"title", "Work account " + std::to_string(i)},
                            {"name", "work" + std::to_string(i) + "@example.com"},
                            {"planLabel", "Pro"},
                            {"status", "Updated 2 minutes ago"},
                            {"subtitle", "Team plan"},
                            {"alert", i % 10 == 0 ? "Nearly exhausted" : ""},
                            {"busy", i % 17 == 0},
                            {"refreshable", true},
                            {"exhausted", false},
                            {"windows", windows},
                            {"resetAvailable", i % 3},
                            {"resetUrgent", i % 5 == 0},
                            {"resetLabel", "Reset available"},
                            {"resetCredits",
                             {{{"title", "Banked reset"}, {"label", "Expires in 3 days"}},
                              {{"title", "Banked reset"}, {"label", "Expires in 9 days"}}}},
                            {"foldedHiddenCount", 2},
                            {"tightestIndex", 1},
                            {"foldedLabel", "Weekly"}});
    }
    // json::array takes the outer braces as the list itself, so this first filter is an object
    // with a label and no id. The loop adds one per provider, nine filters in all.
    nlohmann::json filters = nlohmann::json::array({{{"label", "All"}}});
    for (const char* provider : kProviders)
        filters.push_back({{"id", provider}, {"label", provider}});
    return nlohmann::json{{"accounts", accounts},
                          {"moreAccounts", 12},
                          {"providerFilters", filters},
                          {"selectedProvider", ""},
                          {"refreshBusy", false},
                          {"refreshEnabled", true},
                          {"darkTheme", true},
                          {"layout", "Cards"},
                          {"usageDisplayMode", "Remaining"},
                          {"tooltip", "Brimlock: 100 accounts"}}
        .dump();
}

const std::string& documentText() {
    // Built on the first call, which the benchmarks make before their timed loops, so building the
    // document is not measured.
    static const std::string text = hundredAccountDocument();
    return text;
}

// Reference: nlohmann::json alone parsing the text into the stored value.
void BM_ParseOnly(benchmark::State& s) {
    const std::string& text = documentText();
    nlohmann::json stored;
    for (auto _ : s) {
        // The assignment also frees the value of the previous round, so that teardown is part of
        // the measured time.
        stored = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(stored);
    }
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * text.size()));
}

// The panel's accept step with a pending choice the host has not confirmed yet, so the merge
// scans the filters and writes the choice into the stored document.
void BM_AcceptDocument(benchmark::State& s) {
    const std::string& text = documentText();
    BLDocument stored;
    std::optional<std::string> pending;
    for (auto _ : s) {
        // Set again in every round, so each call starts from the same pending choice whatever the
        // last one did to it. The id must be one of the filter ids for the scan to find it.
        pending.emplace("CLAUDE_CODE");
        stored = BLAcceptStateDocument(text, pending);
        benchmark::DoNotOptimize(stored);
    }
    s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * text.size()));
}

BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcceptDocument)->Unit(benchmark::kMicrosecond);

} // namespace

// This macro defines main, so it has to stand outside the unnamed namespace; the registrations
// above have run by the time main starts.
BENCHMARK_MAIN();
