// prepare of a large release through the installed, signed helper (real signatures, real image,
// durability included), against `cp -a` of the same application tree followed by `sync -f`,
// both onto the same file system in the same run. Best of ROUNDS each, interleaved.
//   installer_prepare_bench [MIB] [FILES] [ROUNDS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Fixture.h"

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

// `files` files of random bytes, `bytes` in all, spread over directories of 50 files each.
void addPayload(const std::string& resources, std::size_t files, std::size_t bytes) {
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(bytes / files / 8 + 1);
    for (std::size_t i = 0; i < files; ++i) {
        std::string directory = resources + "/d" + std::to_string(i / 50);
        fs::create_directories(directory);
        for (auto& word : block)
            word = random();
        // Sizes vary around the mean so the tree holds small and large files alike.
        std::size_t size = std::min(block.size() * 8, (bytes / files) * (1 + i % 7) / 4);
        writeFile(directory + "/f" + std::to_string(i),
                  std::string(reinterpret_cast<const char*>(block.data()), size));
    }
}

} // namespace

int main(int argc, char** argv) {
    std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 300;
    std::size_t files = argc > 2 ? std::stoul(argv[2]) : 2000;
    int rounds = argc > 3 ? std::stoi(argv[3]) : 3;

    Scenario scenario;
    std::string source = scenario.imageContents + "/Sample.app";
    addPayload(source + "/Contents/Resources", files, mib << 20);
    signBundle(scenario.target);
    signBundle(source);
    scenario.rebuildImage();
    std::string copy = scenario.applications + "/Reference.app";

    double prepare = 1e9, reference = 1e9;
    for (int round = 0; round < rounds; ++round) {
        ::sync(); // neither contender pays for the other's write-back
        prepare = std::min(prepare, timed({INSTALLED_HELPER, "prepare", scenario.requestFile}));
        fs::remove_all(scenario.directory);
        ::sync();
        reference = std::min(reference, timed({"/bin/cp", "-a", source, copy}) +
                                            timed({"/bin/sync", "-f", copy}));
        fs::remove_all(copy);
    }
    std::string title =
        "contender (" + std::to_string(mib) + " MiB, " + std::to_string(files) + " files)";
    std::printf("%-40s %9s\n", title.c_str(), "seconds");
    std::printf("%-40s %9.3f\n", "swivane-helper prepare", prepare);
    std::printf("%-40s %9.3f\n", "cp -a + sync -f", reference);
    std::printf("\nprepare vs cp -a + sync -f: %.2fx the time (target <= 1.5x)\n",
                prepare / reference);
    return 0;
}
