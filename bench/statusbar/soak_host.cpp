// A C host under a steady stream of documents, as a busy desktop application drives the panel:
// the panel opened by a real click on its tray icon, then documents at a fixed rate for a fixed
// time, six accounts whose figures and layout keep changing. Prints, after a warm-up, the growth
// per hour of the resident set, the allocator's bytes in use, descriptors and threads; then how
// far the panel is behind at the end and how long dispose takes.
//   statusbar_soak_host SECONDS RATE   (on an X display with a tray; see bench/statusbar/soak)
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "brimlock_statusbar.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> shown{false};

struct Sample {
    double rssKiB = 0, heapKiB = 0, descriptors = 0, threads = 0;
};

double entries(const char* dir) {
    double n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

Sample sample() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return {static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024,
            static_cast<double>(mallinfo2().uordblks) / 1024, entries("/proc/self/fd"),
            entries("/proc/self/task")};
}

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Clicks the tray icon (a small window of ours docked at the top of the screen) until the panel
// reports it is shown.
bool openPanel() {
    const std::regex icon(
        R"("brimlock-statusbar": \([^)]*\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))");
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!shown && Clock::now() < deadline) {
        const std::string tree = run("xwininfo -root -tree 2>/dev/null");
        for (std::sregex_iterator it(tree.begin(), tree.end(), icon), end; it != end; ++it) {
            const int w = std::stoi((*it)[1]), h = std::stoi((*it)[2]);
            const int x = std::stoi((*it)[3]), y = std::stoi((*it)[4]);
            if (w < 16 || w > 32 || y >= 24)
                continue;
            run("xdotool mousemove " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2) +
                " click 1");
            break;
        }
        for (int i = 0; i < 50 && !shown; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return shown;
}

const char* const kProviders[] = {"CODEX", "CLAUDE_CODE", "GROK", "CURSOR", "DEVIN", "AMP"};

std::string document(long seq) {
    std::string json = R"({"refreshEnabled":true,"darkTheme":true,"layout":")";
    json += (seq / 250) % 2 ? "OneLine" : "Cards";
    json += R"(","tooltip":"update )" + std::to_string(seq) + R"(","accounts":[)";
    for (int a = 0; a < 6; ++a) {
        const long used = (seq + a * 17) % 101;
        if (a)
            json += ",";
        json += R"({"id":"acct-)" + std::to_string(a) + R"(","provider":")" + kProviders[a] +
                R"(","title":"work@example.com","name":"work@example.com","refreshable":true,)"
                R"("busy":)" +
                std::string((seq + a) % 40 == 0 ? "true" : "false") +
                R"(,"windows":[{"label":"5h","usedPct":)" + std::to_string(used) +
                R"(,"remainingPct":)" + std::to_string(100 - used) +
                R"(,"resetLabel":"in 2h","compactResetLabel":"2h"},{"label":"Weekly","usedPct":)" +
                std::to_string(used / 2) + R"(}]})";
    }
    return json + "]}";
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    const double duration = argc > 1 ? std::atof(argv[1]) : 600;
    const double rate = argc > 2 ? std::atof(argv[2]) : 50;
    void* panel = bl_statusbar_create(
        nullptr, [] { shown = true; }, nullptr, nullptr, nullptr, nullptr);
    if (!panel) {
        std::fprintf(stderr, "soak host: no panel (no display?)\n");
        return 1;
    }
    bl_statusbar_update(panel, document(0).c_str());
    if (!openPanel()) {
        std::fprintf(stderr, "soak host: the panel did not open on a click of the tray icon\n");
        return 1;
    }
    const auto start = Clock::now();
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / rate));
    const double warmUp = std::min(60.0, duration / 5);
    Sample first;
    double firstAt = 0;
    long seq = 1;
    for (auto next = start; seconds(Clock::now() - start) < duration; next += period, ++seq) {
        std::this_thread::sleep_until(next);
        bl_statusbar_update(panel, document(seq).c_str());
        if (firstAt == 0 && seconds(Clock::now() - start) >= warmUp) {
            first = sample();
            firstAt = seconds(Clock::now() - start);
        }
    }
    const Sample last = sample();
    const double span = (seconds(Clock::now() - start) - firstAt) / 3600;
    // How far behind the panel is: a create is a synchronous hop to the UI thread, so it returns
    // once the UI thread has worked through what was queued before it; a second probe, with
    // nothing queued, is what a create costs by itself.
    auto probe = [] {
        const auto probeStart = Clock::now();
        void* handle = bl_statusbar_create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        const double took = seconds(Clock::now() - probeStart);
        bl_statusbar_dispose(handle);
        return took;
    };
    const double behind = probe();
    const double backlog = std::max(0.0, behind - probe());
    const auto disposeStart = Clock::now();
    bl_statusbar_dispose(panel);
    const double dispose = seconds(Clock::now() - disposeStart);
    std::printf("host C\nupdates %ld\nrate_hz %.0f\nmeasured_minutes %.1f\n", seq - 1, rate,
                span * 60);
    std::printf("rss_mib_per_hour %.2f\nheap_mib_per_hour %.2f\n",
                (last.rssKiB - first.rssKiB) / 1024 / span,
                (last.heapKiB - first.heapKiB) / 1024 / span);
    std::printf("descriptors_per_hour %.1f\nthreads_per_hour %.1f\n",
                (last.descriptors - first.descriptors) / span,
                (last.threads - first.threads) / span);
    std::printf("backlog_s %.4f\nbacklog_documents %.1f\ndispose_s %.4f\n", backlog, backlog * rate,
                dispose);
    return 0;
}
