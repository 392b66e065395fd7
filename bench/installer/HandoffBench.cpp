// Hand-off latency of install, with the production checks of both bundles: the time from the host's
// exit (the monotonic clock the test application writes just before it exits) to the completed,
// synchronised swap (install's "after-swap" checkpoint). The reference does the least the same
// hand-off needs: its parent learns of the exit through waitpid at once, then exchanges the same
// bundles and synchronises the directory. Both run over the same scenario, interleaved, in one
// process. Both bundles carry MIB MiB in FILES files (none: the bare sample); the median is held to
// GOAL seconds.
//   installer_handoff_bench [ROUNDS] [MIB] [FILES] [GOAL]
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DeveloperIDTrust.h"
#include "Payload.h"
#include "TransactionFixture.h"

using namespace TransactionTesting;

namespace {

double monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double hostExitTime(const Scenario& scenario) {
    return std::atoll(readFile(scenario.reports + "/1.exiting").c_str()) / 1e9;
}

// The production checks of every bundle, against the demo anchors; this benchmark's own
// executable stands in for the helper and carries no signature, so it alone is passed over.
class BundleTrust final : public InstallerCore::CodeTrust {
public:
    void validateScope(const InstallerCore::InstallRequest& request) const override {
        m_trust.validateScope(request);
    }
    void validate(const std::string& path, const std::string& teamId) const override {
        if (path != m_self)
            m_trust.validate(path, teamId);
    }
    void assess(const std::string&) const override {} // prepare's, outside the measured window

private:
    InstallerCore::DeveloperIDTrust m_trust{
        (std::filesystem::path(DEMO_KEY).parent_path() / "anchors.pem").string()};
    std::string m_self = std::filesystem::canonical("/proc/self/exe").string();
};

// One install over a prepared transaction whose two signed bundles each carry `mib` MiB in
// `files` files beside the sample; seconds from the host's exit to after-swap.
double measureInstall(std::size_t mib, std::size_t files) {
    Scenario scenario;
    std::string source = scenario.imageContents + "/Sample.app";
    if (mib > 0) {
        InstallerBench::addPayload(scenario.target + "/Contents/Resources", files, mib << 20);
        InstallerBench::addPayload(source + "/Contents/Resources", files, mib << 20);
    }
    scenario.signReleases();
    InstallerCore::SystemTools tools = builtTools();
    tools.open = "/bin/true"; // the relaunch comes after the measured window
    double swapped = 0;
    auto noteSwap = [&](const std::string& checkpoint) {
        if (checkpoint == "after-swap")
            swapped = monotonicNow();
    };
    InstallerCore::Installer installer({.trust = std::make_shared<BundleTrust>(),
                                        .tools = tools,
                                        .observe = noteSwap,
                                        .exitTimeout = 20});
    if (installer.prepare(scenario.requestFile) != scenario.directory)
        std::abort();
    installer.install(scenario.directory);
    return swapped - hostExitTime(scenario);
}

// The same hand-off done directly: the host is told to exit, reaped by waitpid, and the
// bundles exchanged and synchronised.
double measureReference() {
    Scenario scenario(/*hostExitsOnHandoff=*/false);
    if (scenario.installer().prepare(scenario.requestFile) != scenario.directory)
        std::abort();
    std::string staged = scenario.directory + "/next.app";
    writeFile(scenario.reports + "/1.exit", "");
    int status = 0;
    (void)::waitpid(scenario.host->pid(), &status, 0);
    if (::renameat2(AT_FDCWD, scenario.target.c_str(), AT_FDCWD, staged.c_str(), RENAME_EXCHANGE) !=
        0)
        std::abort();
    int directory = ::open(scenario.applications.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    (void)::fsync(directory);
    ::close(directory);
    double swapped = monotonicNow();
    return swapped - hostExitTime(scenario);
}

struct Summary {
    double median, p90, min, max;
};

Summary summarize(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))];
    };
    return {at(0.5), at(0.9), samples.front(), samples.back()};
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    std::size_t mib = argc > 2 ? std::stoul(argv[2]) : 0;
    std::size_t files = argc > 3 ? std::stoul(argv[3]) : 2000;
    double goal = argc > 4 ? std::stod(argv[4]) : 0.2;
    if (rounds < 1 || files < 1)
        return 2;
    std::vector<double> ours, reference;
    for (int i = 0; i < rounds; ++i) {
        ours.push_back(measureInstall(mib, files));
        reference.push_back(measureReference());
    }
    Summary o = summarize(ours);
    Summary r = summarize(reference);
    std::printf("%-28s %9s %9s %9s %9s   (%d rounds, seconds; bundles of %zu MiB)\n",
                "host exit -> swap done", "median", "p90", "min", "max", rounds, mib);
    std::printf("%-28s %9.4f %9.4f %9.4f %9.4f\n", "install", o.median, o.p90, o.min, o.max);
    std::printf("%-28s %9.4f %9.4f %9.4f %9.4f\n", "reference (waitpid + swap)", r.median, r.p90,
                r.min, r.max);
    std::printf("install median: %.4f s (goal < %.2f s): %s\n", o.median, goal,
                o.median < goal ? "met" : "MISSED");
    std::printf("install median over reference median: %.1fx; the difference, %.4f s, is the "
                "0.1 s exit poll and the re-checks before the swap\n",
                o.median / r.median, o.median - r.median);
    return 0;
}
