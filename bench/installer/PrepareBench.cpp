// prepare of a large release through the installed, signed helper (real signatures, real image,
// durability included), against `cp -a` of the same application tree followed by `sync -f`,
// both onto the same file system in the same run. Medians of ROUNDS each, interleaved; the ratio
// is held to GOAL.
//   installer_prepare_bench [MIB] [FILES] [ROUNDS] [GOAL]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Payload.h"
#include "TransactionFixture.h"

using namespace TransactionTesting;
namespace fs = std::filesystem;

namespace {

double monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Seconds that `argv` took; aborts unless it succeeded.
double timed(const std::vector<std::string>& argv) {
    double start = monotonicNow();
    if (runProgram(argv) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0].c_str());
        std::exit(1);
    }
    return monotonicNow() - start;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 300;
    std::size_t files = argc > 2 ? std::stoul(argv[2]) : 2000;
    int rounds = argc > 3 ? std::stoi(argv[3]) : 5;
    double goal = argc > 4 ? std::stod(argv[4]) : 3.0;
    if (rounds < 1 || files < 1)
        return 2;

    Scenario scenario;
    std::string source = scenario.imageContents + "/Sample.app";
    InstallerBench::addPayload(source + "/Contents/Resources", files, mib << 20);
    scenario.signReleases();
    std::string copy = scenario.applications + "/Reference.app";

    std::vector<double> prepares, references;
    for (int round = 0; round < rounds; ++round) {
        ::sync(); // neither contender pays for the other's write-back
        prepares.push_back(timed({INSTALLED_HELPER, "prepare", scenario.requestFile}));
        fs::remove_all(scenario.directory);
        ::sync();
        references.push_back(timed({"/bin/cp", "-a", source, copy}) +
                             timed({"/bin/sync", "-f", copy}));
        fs::remove_all(copy);
    }
    double prepare = median(prepares), reference = median(references);
    std::string title = "contender (" + std::to_string(mib) + " MiB, " + std::to_string(files) +
                        " files; median of " + std::to_string(rounds) + ")";
    std::printf("%-52s %9s\n", title.c_str(), "seconds");
    std::printf("%-52s %9.3f\n", "swivane-helper prepare", prepare);
    std::printf("%-52s %9.3f\n", "cp -a + sync -f (reference)", reference);
    std::printf("prepare vs cp -a + sync -f: %.2fx the time (goal <= %.1fx): %s\n",
                prepare / reference, goal, prepare / reference <= goal ? "met" : "MISSED");
    return 0;
}
