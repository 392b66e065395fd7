// Each helper command as the installed program under strace: killed before each of its
// mutating system calls in turn, or failed with EIO or ENOSPC at each write, synchronisation,
// rename, directory creation or removal, unlink and open it makes. After every run the target
// holds one whole release, status tells which, and the documented next step ends the
// transaction.
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "TransactionFixture.h"

using namespace TransactionTesting;

namespace {

// The calls through which a command changes files; opens are among them since they may create.
constexpr const char* kFaultedCalls = "write,pwrite64,fsync,fdatasync,rename,renameat,renameat2,"
                                      "mkdir,mkdirat,rmdir,unlink,unlinkat,openat";
constexpr const char* kStrace = "/usr/bin/strace";

enum class Fault { Kill, Eio, Enospc };

void PrintTo(Fault fault, std::ostream* out) {
    const char* names[] = {"SIGKILL", "EIO", "ENOSPC"};
    *out << names[static_cast<int>(fault)];
}

const char* injection(Fault fault) {
    switch (fault) {
    case Fault::Kill:
        return "signal=SIGKILL"; // delivered on entry: the call itself never runs
    case Fault::Eio:
        return "error=EIO";
    case Fault::Enospc:
        return "error=ENOSPC";
    }
    return "";
}

// The `ordinal`-th call of `name` that a command makes.
struct Call {
    std::string name;
    int ordinal;
    bool mutating;         // false for an open for reading only
    bool transactionEntry; // it names the transaction directory or the lock file itself
};

// Opens for reading change nothing, so a kill before one is the same as a kill before the
// next mutating call; failing them still matters. There are many (libraries, every file of
// every bundle checked), so by default every few of them is failed. BRIMLOCK_FAULTS_EVERY_READ
// set to 1 fails each one.
int readStride() {
    const char* every = std::getenv("BRIMLOCK_FAULTS_EVERY_READ");
    return every && std::string(every) == "1" ? 1 : 7;
}

// The calls the command made in a run traced into `log`.
std::vector<Call> callsIn(const std::string& log) {
    std::vector<Call> calls;
    std::map<std::string, int> seen;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t open = line.find('(');
        if (open == std::string::npos || line.starts_with("---") || line.starts_with("+++"))
            continue;
        std::string name = line.substr(0, open);
        bool readOnly = name == "openat" && line.find("O_WRONLY") == std::string::npos &&
                        line.find("O_RDWR") == std::string::npos &&
                        line.find("O_CREAT") == std::string::npos;
        static const std::regex entry(R"re("[^"]*/\.swivane-[^"/]*")re");
        calls.push_back({name, ++seen[name], !readOnly, std::regex_search(line, entry)});
    }
    return calls;
}

// The calls of `calls` that get `fault`: every mutating call, every open of the transaction
// directory or the lock (a command locks with them), and every few other reads.
std::vector<Call> faulted(const std::vector<Call>& calls, Fault fault) {
    std::vector<Call> chosen;
    int reads = 0;
    for (const Call& call : calls) {
        if (call.mutating)
            chosen.push_back(call);
        else if (fault != Fault::Kill && (call.transactionEntry || reads++ % readStride() == 0))
            chosen.push_back(call);
    }
    return chosen;
}

// The release a bundle holds whole ("1" or "2"), or "" when it holds neither.
std::string wholeRelease(const std::string& app) {
    for (const char* release : {"1", "2"}) {
        if (isCompleteBundle(app, release))
            return release;
    }
    return "";
}

// A faulted run, given at most a minute: a command that hangs fails its case instead of holding
// up the suite until its timeout.
HelperResult runBounded(const Scenario& scenario, const std::string& command,
                        const std::string& path, const std::vector<std::string>& wrapper) {
    HelperRun run = startHelper(scenario, command, path, wrapper);
    bool ended = eventually(
        [&] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(run.pid), &info,
                            WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == run.pid;
        },
        60);
    if (!ended) {
        ADD_FAILURE() << command << " still running after a minute";
        ::kill(run.pid, SIGKILL);
    }
    return finish(run);
}

// A scenario brought to where `command` is the host's next step, with both releases signed;
// the path to hand the command.
std::string bringTo(Scenario& scenario, const std::string& command) {
    scenario.signReleases();
    if (command == "prepare")
        return scenario.requestFile;
    HelperResult prepared = helper(scenario, "prepare", scenario.requestFile);
    EXPECT_EQ(prepared.status, 0) << prepared.err;
    // From here a report of release 1 is one the installer started, not the host's own.
    std::filesystem::remove(scenario.reports + "/1.running");
    if (command == "install" || command == "discard")
        return scenario.directory;
    HelperResult installed = helper(scenario, "install", scenario.directory);
    EXPECT_EQ(installed.status, 0) << installed.err;
    return scenario.directory;
}

// What a command that succeeded must have done.
void expectDone(const Scenario& scenario, const std::string& command, const HelperResult& result,
                const std::string& target) {
    if (command == "prepare") {
        EXPECT_EQ(result.out, scenario.directory + "\n");
        EXPECT_EQ(wholeRelease(scenario.directory + "/next.app"), "2");
    } else if (command == "install") {
        EXPECT_EQ(target, "2");
    } else if (command == "status") {
        EXPECT_EQ(result.out, target == "2" ? "installed\n" : "original-retained\n");
    } else {
        EXPECT_FALSE(exists(scenario.directory)) << command << " left its transaction";
    }
}

// After a faulted run: one whole release at the target, a status that names it, and the next
// step ending the transaction: confirm for the new release, discard for the old one. What is
// left without a record (a prepare stopped before writing it, or the last removals of confirm or
// discard) is ended by discard, or by the command that was stopped. A prepare that failed is
// run again, and so is an install that never handed off.
void expectRecoverable(const Scenario& scenario, const std::string& command,
                       const HelperResult& faulted) {
    const std::string& directory = scenario.directory;
    std::string target = wholeRelease(scenario.target);
    ASSERT_NE(target, "") << "no whole release at the target";
    if (faulted.status == 0)
        expectDone(scenario, command, faulted, target);
    bool ending = command == "confirm" || command == "discard";
    // A helper that failed cleanly leaves nothing of a transaction it was still making (one
    // whose path could not be printed is made, and found by its name).
    if (command == "prepare" && faulted.status == 1 &&
        !faulted.err.starts_with("Cannot write result")) {
        EXPECT_FALSE(exists(directory)) << "a failed prepare left " << directory;
    }
    // Once the host has quit, the user has an application again, whatever failed; only a
    // helper killed outright cannot see to that.
    if (command != "prepare" && faulted.status != -1 && !isRunning(scenario.host->pid())) {
        auto started = scenario.reportedPid(target);
        EXPECT_TRUE(started && isRunning(*started)) << "no application is running";
    }

    if (exists(directory) && !exists(directory + "/record.json")) {
        EXPECT_TRUE(command == "prepare" || ending) << "a transaction lost its record";
        std::string next = ending ? command : "discard";
        HelperResult ended = helper(scenario, next, directory);
        ASSERT_EQ(ended.status, 0) << next << " of what is left: " << ended.err;
        ASSERT_FALSE(exists(directory));
    }
    if (command == "prepare") {
        EXPECT_EQ(target, "1");
        if (faulted.status != 0 && !exists(directory)) {
            HelperResult again = helper(scenario, "prepare", scenario.requestFile);
            ASSERT_EQ(again.status, 0) << "prepare after the fault: " << again.err;
        }
    }
    if (command == "install") {
        // The hand-off files agree with the target: nothing is exchanged before "accepted",
        // and "phase" never claims more than happened.
        std::string phase = exists(directory + "/phase") ? readFile(directory + "/phase") : "";
        if (!exists(directory + "/accepted")) {
            EXPECT_EQ(target, "1");
        }
        if (phase == "installed" || phase == "relaunch-requested") {
            EXPECT_EQ(target, "2") << "phase " << phase;
        }
    }
    if (command == "install" && target == "1" && !exists(directory + "/accepted")) {
        // Not handed off: the host still runs, and install may simply be run again.
        HelperResult again = helper(scenario, "install", directory);
        ASSERT_EQ(again.status, 0) << "install after the fault: " << again.err;
        target = wholeRelease(scenario.target);
        ASSERT_EQ(target, "2");
    }
    if (exists(directory)) {
        // Confirm and discard may have removed part of it; they only need to be able to finish.
        if (!ending) {
            EXPECT_NE(wholeRelease(directory + "/next.app"), "") << "no whole next.app";
        }
        HelperResult status = helper(scenario, "status", directory);
        ASSERT_EQ(status.status, 0) << "status after the fault: " << status.err;
        EXPECT_EQ(status.out, target == "2" ? "installed\n" : "original-retained\n");
        std::string next = target == "2" ? "confirm" : "discard";
        HelperResult ended = helper(scenario, next, directory);
        EXPECT_EQ(ended.status, 0) << next << " after the fault: " << ended.err;
        EXPECT_FALSE(exists(directory));
    }
    EXPECT_EQ(wholeRelease(scenario.target), target);
    EXPECT_FALSE(mountedBelow(scenario.root.path()));
}

using FaultCase = std::tuple<std::string, Fault>;

class FaultInjection : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultInjection, EveryRunLeavesAWholeReleaseAndAFinishableTransaction) {
    const std::string command = std::get<0>(GetParam());
    const Fault fault = std::get<1>(GetParam());

    std::vector<Call> calls;
    {
        Scenario scenario;
        std::string path = bringTo(scenario, command);
        std::string log = scenario.root / "calls.log";
        HelperResult clean =
            helper(scenario, command, path,
                   {kStrace, "-qq", "-o", log, "-e", "trace=" + std::string(kFaultedCalls)});
        ASSERT_EQ(clean.status, 0) << clean.err;
        calls = callsIn(log);
    }
    ASSERT_FALSE(calls.empty());

    std::vector<Call> chosen = faulted(calls, fault);
    std::cout << command << ": " << calls.size() << " calls traced, " << chosen.size()
              << " faulted runs\n";
    for (const Call& call : chosen) {
        std::string when =
            call.name + ":" + injection(fault) + ":when=" + std::to_string(call.ordinal);
        SCOPED_TRACE(when);
        Scenario scenario;
        std::string path = bringTo(scenario, command);
        HelperResult result = runBounded(
            scenario, command, path, {kStrace, "-qq", "-o", "/dev/null", "-e", "inject=" + when});
        expectRecoverable(scenario, command, result);
        if (HasFatalFailure())
            return; // one stranded case tells the story; the rest would repeat it
    }
}

// The helper reads on threads of its own too (the files of a bundle during its seal check, the
// archive during its digest, the two bundles install checks side by side), which the runs above
// do not follow. Here every thread is followed, tools are let go as they start, and each run
// fails the N-th open of every thread (or of the process, as the tracer counts) with EIO, for N
// over the opens a clean run made, every few of them.
class ThreadedOpens : public ::testing::TestWithParam<std::string> {};

TEST_P(ThreadedOpens, EveryRunLeavesAWholeReleaseAndAFinishableTransaction) {
    const std::string command = GetParam();
    const std::vector<std::string> followThreads = {kStrace, "-f", "--detach-on=execve", "-qq"};
    int opens = 0;
    {
        Scenario scenario;
        std::string path = bringTo(scenario, command);
        std::string log = scenario.root / "opens.log";
        std::vector<std::string> tracer = followThreads;
        tracer.insert(tracer.end(), {"-o", log, "-e", "trace=openat"});
        HelperResult clean = helper(scenario, command, path, tracer);
        ASSERT_EQ(clean.status, 0) << clean.err;
        opens = static_cast<int>(callsIn(log).size());
    }
    ASSERT_GT(opens, 0);
    std::cout << command << ": " << opens << " opens on all threads\n";
    for (int when = 1; when <= opens; when += readStride()) {
        std::string inject = "inject=openat:error=EIO:when=" + std::to_string(when);
        SCOPED_TRACE(inject);
        Scenario scenario;
        std::string path = bringTo(scenario, command);
        std::vector<std::string> tracer = followThreads;
        tracer.insert(tracer.end(), {"-o", "/dev/null", "-e", "trace=openat", "-e", inject});
        HelperResult result = runBounded(scenario, command, path, tracer);
        expectRecoverable(scenario, command, result);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, ThreadedOpens, ::testing::Values("prepare", "install"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) {
    const char* faults[] = {"Kill", "Eio", "Enospc"};
    std::string command = std::get<0>(info.param);
    command[0] = static_cast<char>(command[0] - 'a' + 'A');
    return command + "_" + faults[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FaultInjection,
    ::testing::Combine(::testing::Values("prepare", "install", "status", "confirm", "discard"),
                       ::testing::Values(Fault::Kill, Fault::Eio, Fault::Enospc)),
    caseName);

} // namespace
