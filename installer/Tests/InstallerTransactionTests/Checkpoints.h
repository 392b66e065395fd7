// The checkpoints of install and the files each must leave behind.
#pragma once

#include <string>
#include <vector>

#include "TransactionFixture.h"

namespace TransactionTesting {

// What a transaction looks like on disk: "accepted" present, the "phase" text ("" when
// absent), and the releases at the target and in "next.app".
struct TransactionFiles {
    bool accepted{};
    std::string phase;
    std::string targetRelease;
    std::string stagedRelease;

    bool operator==(const TransactionFiles&) const = default;
};

inline TransactionFiles filesOf(const Scenario& scenario) {
    std::string phase = scenario.directory + "/phase";
    return TransactionFiles{
        exists(scenario.directory + "/accepted"), exists(phase) ? readFile(phase) : "",
        scenario.releaseAt(scenario.target), scenario.releaseAt(scenario.directory + "/next.app")};
}

inline std::ostream& operator<<(std::ostream& out, const TransactionFiles& files) {
    return out << "{accepted " << files.accepted << ", phase \"" << files.phase << "\", target "
               << files.targetRelease << ", staged " << files.stagedRelease << "}";
}

// The five checkpoints of install, each with the files it must leave if install stops there,
// and the status that reports afterwards.
struct Checkpoint {
    const char* name;
    TransactionFiles files;
    const char* status;
};

inline const std::vector<Checkpoint>& checkpoints() {
    static const std::vector<Checkpoint> table{
        {"before-accept", {false, "", "1", "2"}, "original-retained"},
        {"accepted", {true, "", "1", "2"}, "original-retained"},
        {"before-swap", {true, "replacing", "1", "2"}, "original-retained"},
        {"after-swap", {true, "replacing", "2", "1"}, "installed"},
        {"before-relaunch", {true, "installed", "2", "1"}, "installed"},
    };
    return table;
}

} // namespace TransactionTesting
