#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "Checkpoints.h"
#include "TransactionFixture.h"

using namespace TransactionTesting;
namespace fs = std::filesystem;
using InstallerCore::InstallerFailure;

extern char** environ;

namespace {

// Ends the relaunched release once it has reported itself.
void stopRelaunched(const Scenario& scenario) {
    if (auto pid = scenario.reportedPid("2")) {
        writeFile(scenario.reports + "/2.exit", "");
        EXPECT_TRUE(eventually([&] { return !isRunning(*pid); }));
    }
}

} // namespace

// The whole install with the host as a real process: at each checkpoint the files are exactly
// as far as install got, the host exits on the hand-off, and the new release is relaunched.
TEST(Install, HandsOffSwapsAndRelaunches) {
    Scenario scenario;
    scenario.prepare();
    std::vector<std::string> reached;
    std::vector<TransactionFiles> seen;
    auto installer = scenario.installer([&](const std::string& checkpoint) {
        reached.push_back(checkpoint);
        seen.push_back(filesOf(scenario));
    });
    installer.install(scenario.directory);

    ASSERT_EQ(reached.size(), checkpoints().size());
    for (std::size_t i = 0; i < reached.size(); ++i) {
        SCOPED_TRACE(checkpoints()[i].name);
        EXPECT_EQ(reached[i], checkpoints()[i].name);
        EXPECT_EQ(seen[i], checkpoints()[i].files);
    }
    EXPECT_EQ(filesOf(scenario), (TransactionFiles{true, "relaunch-requested", "2", "1"}));
    EXPECT_EQ(readFile(scenario.directory + "/accepted"), kTransactionId);
    EXPECT_FALSE(isRunning(scenario.host->pid()));
    auto relaunched = scenario.reportedPid("2");
    ASSERT_TRUE(relaunched);
    EXPECT_TRUE(isRunning(*relaunched));
    EXPECT_EQ(::getsid(*relaunched), *relaunched); // detached into a session of its own
    // The lock went with install, and the relaunched release does not hold it either.
    EXPECT_EQ(installer.status(scenario.directory), "installed");
    stopRelaunched(scenario);
}

// observe failing at each checkpoint: install stops with that failure, leaves the files as the
// checkpoint has them, and releases the lock.
TEST(Install, ObserveFailureStopsAtEachCheckpoint) {
    for (const Checkpoint& checkpoint : checkpoints()) {
        SCOPED_TRACE(checkpoint.name);
        Scenario scenario;
        scenario.prepare();
        auto installer = scenario.installer([&](const std::string& reached) {
            if (reached == checkpoint.name)
                throw InstallerFailure("stopped at " + reached);
        });
        EXPECT_EQ(failureOf([&] { installer.install(scenario.directory); }),
                  std::string("stopped at ") + checkpoint.name);
        EXPECT_EQ(filesOf(scenario), checkpoint.files);
        EXPECT_EQ(installer.status(scenario.directory), checkpoint.status);
        if (checkpoint.files.accepted) {
            EXPECT_EQ(failureOf([&] { installer.install(scenario.directory); }),
                      "Transaction was already handed off; inspect status before recovery");
        }
    }
}

TEST(Install, HostThatNeverExitsLeavesTheOriginal) {
    Scenario scenario(/*hostExitsOnHandoff=*/false);
    scenario.prepare();
    fs::remove(scenario.reports + "/1.running");
    auto installer = scenario.installer({}, /*exitTimeout=*/0.3);
    EXPECT_EQ(failureOf([&] { installer.install(scenario.directory); }),
              "Host did not exit; original application retained");
    EXPECT_EQ(filesOf(scenario), (TransactionFiles{true, "", "1", "2"}));
    EXPECT_TRUE(isRunning(scenario.host->pid()));
    EXPECT_FALSE(exists(scenario.reports + "/1.running")) << "a second copy was started";
    EXPECT_EQ(installer.status(scenario.directory), "original-retained");
    EXPECT_EQ(failureOf([&] { installer.install(scenario.directory); }),
              "Transaction was already handed off; inspect status before recovery");
    installer.discard(scenario.directory);
    EXPECT_FALSE(exists(scenario.directory));
    EXPECT_EQ(scenario.releaseAt(scenario.target), "1");
}

TEST(Install, HostGoneBeforeHandOffWritesNothing) {
    Scenario scenario;
    scenario.prepare();
    scenario.host->stop();
    auto installer = scenario.installer();
    EXPECT_EQ(failureOf([&] { installer.install(scenario.directory); }),
              "Host identity changed before handoff");
    EXPECT_EQ(entriesOf(scenario.directory), (std::vector<std::string>{"next.app", "record.json"}));
}

// The staged copy is checked before the hand-off and again right before the exchange.
TEST(Install, ModifiedStagedCopyIsRefused) {
    const std::string mismatch = "Application identity, release or update policy does not match";
    {
        SCOPED_TRACE("modified before install");
        Scenario scenario;
        scenario.prepare();
        makeBundle(scenario.directory + "/next.app", "3");
        EXPECT_EQ(failureOf([&] { scenario.installer().install(scenario.directory); }), mismatch);
        EXPECT_FALSE(exists(scenario.directory + "/accepted"));
    }
    {
        SCOPED_TRACE("modified while waiting for the host");
        Scenario scenario;
        scenario.prepare();
        auto installer = scenario.installer([&](const std::string& checkpoint) {
            if (checkpoint == "accepted")
                makeBundle(scenario.directory + "/next.app", "2", "orvel.other");
        });
        EXPECT_EQ(failureOf([&] { installer.install(scenario.directory); }), mismatch);
        EXPECT_EQ(filesOf(scenario), (TransactionFiles{true, "", "1", "2"}));
    }
}

// Once the host has quit on the hand-off, whatever stops install still starts the release that
// is then at the target, as the swap would have, and install reports the failure as it is.
TEST(Install, FailureAfterTheHostQuitStartsTheApplicationAtTheTarget) {
    const std::string mismatch = "Application identity, release or update policy does not match";
    struct Case {
        const char* name;
        const char* checkpoint;                     // where the fault is made
        std::function<bool(const Scenario&)> fault; // false: this machine cannot make it
        std::string message;
        TransactionFiles files;
    };
    const Case cases[] = {
        {"the staged copy changed",
         "accepted",
         [](const Scenario& s) {
             makeBundle(s.directory + "/next.app", "2", "orvel.other");
             return true;
         },
         mismatch,
         {true, "", "1", "2"}},
        // A mount point cannot be moved: the exchange itself fails.
        {"the exchange refused",
         "accepted",
         [](const Scenario& s) {
             std::string staged = s.directory + "/next.app";
             return runProgram({"/bin/mount", "--bind", staged, staged}) == 0;
         },
         "Atomic replacement failed (errno 16); original retained",
         {true, "replacing", "1", "2"}},
        {"stopped after the exchange",
         "after-swap",
         [](const Scenario&) -> bool { throw InstallerFailure("stopped after the exchange"); },
         "stopped after the exchange",
         {true, "replacing", "2", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        scenario.prepare();
        fs::remove(scenario.reports + "/1.running");
        bool made = true;
        auto installer = scenario.installer([&](const std::string& reached) {
            if (reached == c.checkpoint)
                made = c.fault(scenario);
        });
        std::string failure = failureOf([&] { installer.install(scenario.directory); });
        (void)runProgram({"/bin/umount", scenario.directory + "/next.app"});
        if (!made)
            GTEST_SKIP() << "cannot bind-mount here (needs root)";
        EXPECT_EQ(failure, c.message);
        EXPECT_EQ(filesOf(scenario), c.files);
        EXPECT_FALSE(isRunning(scenario.host->pid()));
        auto started = scenario.reportedPid(c.files.targetRelease);
        ASSERT_TRUE(started) << "no application was started";
        EXPECT_TRUE(isRunning(*started));
        EXPECT_EQ(readFile("/proc/" + std::to_string(*started) + "/cmdline"),
                  scenario.target + "/Contents/MacOS/TestApp" + std::string(1, '\0'));
    }
}

// The installed and the staged bundle are checked side by side; when both are faulty, the
// installed one's fault is reported, before the hand-off and after it.
TEST(Install, AFaultyInstalledBundleIsReportedBeforeAFaultyStagedOne) {
    for (bool duringWait : {false, true}) {
        SCOPED_TRACE(duringWait ? "spoiled while waiting for the host" : "spoiled before install");
        Scenario scenario;
        scenario.prepare();
        auto spoil = [&] {
            makeBundle(scenario.target, "one");
            makeBundle(scenario.directory + "/next.app", "3");
        };
        if (!duringWait)
            spoil();
        auto installer = scenario.installer([&](const std::string& checkpoint) {
            if (duringWait && checkpoint == "accepted")
                spoil();
        });
        EXPECT_EQ(failureOf([&] { installer.install(scenario.directory); }),
                  "Application must embed SwivaneRelease as a decimal string");
        EXPECT_EQ(exists(scenario.directory + "/accepted"), duringWait);
        std::string phase = scenario.directory + "/phase";
        EXPECT_EQ(exists(phase) ? readFile(phase) : "", "") << "a phase was recorded";
    }
}

// An opener that fails, or that cannot even be launched (a platform failure, which reaches the
// caller as one), leaves the new release in place.
TEST(Install, FailedRelaunchKeepsTheNewRelease) {
    struct Case {
        const char* opener;
        const char* failure;
    };
    for (const Case c : {Case{"/bin/false", "/bin/false failed with status 1"},
                         Case{"/nonexistent/open", "Cannot launch /nonexistent/open: No such "
                                                   "file or directory"}}) {
        SCOPED_TRACE(c.opener);
        Scenario scenario;
        scenario.prepare();
        InstallerCore::SystemTools tools = builtTools();
        tools.open = c.opener;
        auto installer = scenario.installer({}, 20, tools);
        bool platformFailure = false;
        std::string failure = failureOf([&] {
            try {
                installer.install(scenario.directory);
            } catch (const std::system_error&) {
                platformFailure = true;
                throw;
            }
        });
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(platformFailure, std::string(c.opener) != "/bin/false");
        EXPECT_EQ(filesOf(scenario), (TransactionFiles{true, "installed", "2", "1"}));
        EXPECT_EQ(installer.status(scenario.directory), "installed");
    }
}

// While an install waits for its host, every other command on the application fails at once.
TEST(Install, WaitingInstallOwnsTheApplication) {
    Scenario scenario(/*hostExitsOnHandoff=*/false);
    scenario.prepare();
    auto installer = scenario.installer();
    std::string installResult;
    std::thread waiting(
        [&] { installResult = failureOf([&] { installer.install(scenario.directory); }); });
    ASSERT_TRUE(eventually([&] { return exists(scenario.directory + "/accepted"); }));

    const std::string owned = "Another installer owns this application";
    EXPECT_EQ(failureOf([&] { (void)installer.status(scenario.directory); }), owned);
    EXPECT_EQ(failureOf([&] { installer.confirm(scenario.directory); }), owned);
    EXPECT_EQ(failureOf([&] { installer.discard(scenario.directory); }), owned);
    EXPECT_EQ(failureOf([&] { installer.install(scenario.directory); }), owned);

    writeFile(scenario.reports + "/1.exit", "");
    waiting.join();
    EXPECT_EQ(installResult, "<succeeded>");
    EXPECT_EQ(installer.status(scenario.directory), "installed");
    stopRelaunched(scenario);
}

TEST(Install, RefusesMovedTransactionsAndLinkedLocks) {
    Scenario scenario;
    scenario.prepare();
    auto installer = scenario.installer();
    {
        SCOPED_TRACE("directory renamed to another transaction's name");
        std::string moved =
            scenario.applications + "/.swivane-" + kAppId + "-00000000-0000-0000-0000-000000000000";
        fs::rename(scenario.directory, moved);
        EXPECT_EQ(failureOf([&] { installer.install(moved); }),
                  "Invalid transaction location or release order");
        fs::rename(moved, scenario.directory);
    }
    {
        SCOPED_TRACE("lock file is a symbolic link");
        std::string elsewhere = scenario.root / "elsewhere.lock";
        fs::remove(scenario.lockFile);
        fs::create_symlink(elsewhere, scenario.lockFile);
        EXPECT_EQ(failureOf([&] { installer.install(scenario.directory); }),
                  "Cannot open installation lock");
        EXPECT_EQ(failureOf([&] { (void)installer.status(scenario.directory); }),
                  "Cannot open installation lock");
        EXPECT_FALSE(exists(elsewhere));
        fs::remove(scenario.lockFile);
    }
    EXPECT_EQ(entriesOf(scenario.directory), (std::vector<std::string>{"next.app", "record.json"}));
}

TEST(AtomicSwap, ExchangesOnlyUnrelatedDirectories) {
    TempDir dir;
    fs::create_directories(dir / "a/inner");
    fs::create_directories(dir / "b");
    writeFile(dir / "a/marker", "a");
    Scenario scenario;
    auto installer = scenario.installer();
    for (const auto& pair : {std::pair{dir / "a", dir / "a"},
                             {dir / "a", dir / "a/inner"},
                             {dir / "a/inner", dir / "a"}}) {
        SCOPED_TRACE(pair.first + " <-> " + pair.second);
        EXPECT_EQ(failureOf([&] { installer.atomicSwap(pair.first, pair.second); }),
                  "Invalid replacement relationship");
    }
    installer.atomicSwap(dir / "a", dir / "b");
    EXPECT_EQ(readFile(dir / "b/marker"), "a");
    EXPECT_TRUE(exists(dir / "b/inner"));
    EXPECT_EQ(entriesOf(dir / "a"), std::vector<std::string>{});
}

// The host is named by its start time, not by its id: once the id names another process (a
// reused id), the host has exited even though something still runs under that id.
TEST(Install, ReusedHostIdCountsAsExited) {
    Scenario scenario(/*hostExitsOnHandoff=*/false);
    scenario.prepare();
    std::string accepted = scenario.directory + "/accepted";
    InstallerCore::SystemTools tools = builtTools();
    tools.open = "/bin/true";
    InstallerCore::Installer installer(
        std::make_shared<AcceptingTrust>(), 20, [](const std::string&) {},
        [&](std::int32_t pid) -> std::optional<InstallerCore::ProcessIdentity> {
            auto identity = InstallerCore::SystemProcessIdentity::read(pid);
            if (identity && exists(accepted))
                identity->microseconds ^= 1; // another process under the same id
            return identity;
        },
        tools);
    installer.install(scenario.directory);
    EXPECT_TRUE(isRunning(scenario.host->pid()));
    EXPECT_EQ(filesOf(scenario), (TransactionFiles{true, "relaunch-requested", "2", "1"}));
}

// While install waits, only a host that is gone (or replaced under its id) has exited. A read of
// its identity that fails says nothing about it: install keeps waiting and, if the reads never
// recover, gives up before the exchange with the original in place.
TEST(Install, AnUnreadableHostIdentityIsNoExit) {
    enum Read { same, unreadable, gone };
    struct Case {
        const char* name;
        std::vector<Read> whileWaiting; // then the last entry for good
        std::string failure;
        TransactionFiles files;
    };
    const std::vector<Case> cases{
        {"read fails once",
         {same, unreadable, same, gone},
         "<succeeded>",
         {true, "relaunch-requested", "2", "1"}},
        {"read never recovers",
         {same, unreadable},
         "Host did not exit; original application retained",
         {true, "", "1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario(/*hostExitsOnHandoff=*/false);
        scenario.prepare();
        std::string accepted = scenario.directory + "/accepted";
        std::size_t reads = 0;
        std::size_t readsAtSwap = 0;
        InstallerCore::SystemTools tools = builtTools();
        tools.open = "/bin/true";
        InstallerCore::Installer installer(
            std::make_shared<AcceptingTrust>(), 0.5,
            [&](const std::string& checkpoint) {
                if (checkpoint == "before-swap")
                    readsAtSwap = reads;
            },
            [&](std::int32_t pid) -> std::optional<InstallerCore::ProcessIdentity> {
                auto identity = InstallerCore::SystemProcessIdentity::read(pid);
                if (!exists(accepted))
                    return identity; // the checks before the hand-off see the real host
                Read next = c.whileWaiting[std::min(reads, c.whileWaiting.size() - 1)];
                ++reads;
                if (next == unreadable)
                    throw std::system_error(EMFILE, std::generic_category(), "Cannot read stat");
                return next == same ? identity : std::nullopt;
            },
            tools);
        EXPECT_EQ(failureOf([&] { installer.install(scenario.directory); }), c.failure);
        EXPECT_EQ(filesOf(scenario), c.files);
        if (c.failure == "<succeeded>") {
            EXPECT_EQ(readsAtSwap, c.whileWaiting.size()) << "swapped before the host was gone";
        }
        EXPECT_TRUE(isRunning(scenario.host->pid()));
    }
}

namespace {

// The system call process `pid` is stopped in, from /proc/<pid>/syscall; -1 when running.
long stoppedInSyscall(pid_t pid) {
    std::string text = readFile("/proc/" + std::to_string(pid) + "/syscall");
    char* end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? -1 : number;
}

} // namespace

// The exchange names both bundles relative to their parents, each opened once and checked. A
// parent swapped for a link while the exchange is under way (the helper held at the system call
// that resolves the parents: the exchange itself before, opening the parent now) is refused,
// and nothing moves: neither the real bundles nor those the link leads to.
TEST(AtomicSwap, RefusesAParentSwappedForALinkMidway) {
    struct Case {
        const char* swapped; // under base/, replaced by a link into decoy/
        int parentOpen;      // which opening of a parent it happens at
    };
    for (Case c : {Case{"apps", 1}, Case{"apps/txn", 2}, Case{"", 1}}) {
        SCOPED_TRACE(std::string("swapped: base/") + c.swapped);
        TempDir dir;
        for (std::string side : {"base", "decoy"}) {
            fs::create_directories(dir / (side + "/apps/A.app"));
            fs::create_directories(dir / (side + "/apps/txn/B.app"));
            writeFile(dir / (side + "/apps/A.app/marker"), side + " a");
            writeFile(dir / (side + "/apps/txn/B.app/marker"), side + " b");
        }
        std::string swapped = dir / "base", decoy = dir / "decoy";
        if (*c.swapped) {
            swapped += std::string("/") + c.swapped;
            decoy += std::string("/") + c.swapped;
        }
        Scenario scenario;
        auto installer = scenario.installer();

        int go[2], result[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(result), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
            char byte = 0;
            (void)!::read(go[0], &byte, 1);
            std::string outcome = failureOf([&] {
                installer.atomicSwap(dir / "base/apps/A.app", dir / "base/apps/txn/B.app");
            });
            (void)!::write(result[1], outcome.data(), outcome.size());
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(result[1]);
        // Held for long enough to swap the parent; ended early once it is.
        std::string hold = ":delay_enter=20000000";
        std::vector<std::string> args{"/usr/bin/strace",
                                      "-qq",
                                      "-o",
                                      "/dev/null",
                                      "-p",
                                      std::to_string(child),
                                      "-e",
                                      "trace=openat,renameat2",
                                      "-e",
                                      "inject=openat" + hold +
                                          ":when=" + std::to_string(c.parentOpen),
                                      "-e",
                                      "inject=renameat2" + hold + ":when=1"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t tracer = -1;
        ASSERT_EQ(::posix_spawn(&tracer, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        ASSERT_TRUE(eventually([&] {
            return readFile("/proc/" + std::to_string(child) + "/status").find("TracerPid:\t0\n") ==
                   std::string::npos;
        })) << "strace did not attach";
        ASSERT_EQ(::write(go[1], "x", 1), 1);
        ASSERT_TRUE(eventually([&] {
            long call = stoppedInSyscall(child);
            return call == SYS_openat || call == SYS_renameat2;
        })) << "the exchange never reached the parents";

        fs::rename(swapped, swapped + ".real");
        fs::create_directory_symlink(decoy, swapped);
        ::kill(tracer, SIGTERM); // detaches: the held call goes on
        ASSERT_EQ(::waitpid(tracer, nullptr, 0), tracer);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        char buffer[512];
        ssize_t got = ::read(result[0], buffer, sizeof buffer);
        ::close(result[0]);
        ::close(go[1]);
        std::string outcome(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));

        EXPECT_EQ(outcome.substr(0, 25), "Atomic replacement failed");
        fs::remove(swapped);
        fs::rename(swapped + ".real", swapped);
        for (std::string side : {"base", "decoy"}) {
            EXPECT_EQ(readFile(dir / (side + "/apps/A.app/marker")), side + " a");
            EXPECT_EQ(readFile(dir / (side + "/apps/txn/B.app/marker")), side + " b");
        }
    }
}
