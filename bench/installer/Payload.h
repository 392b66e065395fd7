// A release's bulk for the installer benchmarks: files of random bytes in its Resources.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TransactionFixture.h"

namespace InstallerBench {

// `files` files of random bytes, `bytes` in all, spread over directories of 50 files each.
inline void addPayload(const std::string& resources, std::size_t files, std::size_t bytes) {
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(bytes / files / 8 + 1);
    for (std::size_t i = 0; i < files; ++i) {
        std::string directory = resources + "/d" + std::to_string(i / 50);
        std::filesystem::create_directories(directory);
        for (auto& word : block)
            word = random();
        // Sizes vary around the mean so the tree holds small and large files alike.
        std::size_t size = std::min(block.size() * 8, (bytes / files) * (1 + i % 7) / 4);
        TransactionTesting::writeFile(
            directory + "/f" + std::to_string(i),
            std::string(reinterpret_cast<const char*>(block.data()), size));
    }
}

} // namespace InstallerBench
