#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "TransactionFixture.h"

using namespace TransactionTesting;
namespace fs = std::filesystem;

// Right after prepare the previous application is in place: only discard ends it, and the lock
// file outlives the transaction.
TEST(Finish, PreparedTransactionIsDiscardedNotConfirmed) {
    Scenario scenario;
    scenario.prepare();
    auto installer = scenario.installer();
    EXPECT_EQ(installer.status(scenario.directory), "original-retained");
    EXPECT_EQ(installer.status(scenario.directory), "original-retained");
    EXPECT_EQ(failureOf([&] { installer.confirm(scenario.directory); }),
              "New release is not installed");
    EXPECT_EQ(entriesOf(scenario.directory), (std::vector<std::string>{"next.app", "record.json"}));
    installer.discard(scenario.directory);
    EXPECT_FALSE(exists(scenario.directory));
    EXPECT_TRUE(exists(scenario.lockFile));
    EXPECT_EQ(scenario.releaseAt(scenario.target), "1");
    // An ended transaction is a missing path for every command.
    for (auto command :
         {+[](const InstallerCore::Installer&i, const std::string&d) { (void)i.status(d); },
          +[](const InstallerCore::Installer&i, const std::string&d) { i.confirm(d); },
          +[](const InstallerCore::Installer&i, const std::string&d) { i.discard(d); },
          +[](const InstallerCore::Installer&i, const std::string&d) {
              i.install(d);
          }})
        EXPECT_NE(
            failureOf([&] { command(installer, scenario.directory); }).find(scenario.directory),
            std::string::npos);
}

// After the exchange the previous application is kept until confirm deletes it with the
// transaction; discard refuses and removes nothing.
TEST(Finish, InstalledTransactionIsConfirmedNotDiscarded) {
    Scenario scenario;
    scenario.prepare();
    InstallerCore::SystemTools tools = builtTools();
    tools.open = "/bin/true"; // no relaunch needed here
    auto installer = scenario.installer({}, 20, tools);
    installer.install(scenario.directory);
    EXPECT_EQ(installer.status(scenario.directory), "installed");
    EXPECT_EQ(failureOf([&] { installer.discard(scenario.directory); }),
              "Installed transactions retain the old app for recovery");
    EXPECT_EQ(scenario.releaseAt(scenario.directory + "/next.app"), "1");
    installer.confirm(scenario.directory);
    EXPECT_FALSE(exists(scenario.directory));
    EXPECT_EQ(
        entriesOf(scenario.applications),
        (std::vector<std::string>{".swivane-" + std::string(kAppId) + ".lock", "Sample.app"}));
    EXPECT_EQ(scenario.releaseAt(scenario.target), "2");
}

// Once handed off, a target that carries neither release, or is not there at all, stops every
// ending command and leaves the transaction as it was.
TEST(Finish, ForeignOrMissingTargetPreservesTheTransaction) {
    Scenario scenario;
    scenario.prepare();
    auto installer = scenario.installer();
    writeFile(scenario.directory + "/accepted", kTransactionId);
    makeBundle(scenario.target, "3");
    const std::string foreign =
        "Unexpected application identity; preserve transaction files for recovery";
    EXPECT_EQ(failureOf([&] { (void)installer.status(scenario.directory); }), foreign);
    EXPECT_EQ(failureOf([&] { installer.confirm(scenario.directory); }), foreign);
    EXPECT_EQ(failureOf([&] { installer.discard(scenario.directory); }), foreign);
    const std::vector<std::string> kept{"accepted", "next.app", "record.json"};
    EXPECT_EQ(entriesOf(scenario.directory), kept);

    makeBundle(scenario.target, "1", "orvel.other");
    EXPECT_EQ(failureOf([&] { (void)installer.status(scenario.directory); }),
              "Application identity, release or update policy does not match");

    fs::remove_all(scenario.target);
    EXPECT_NE(failureOf([&] {
                  (void)installer.status(scenario.directory);
              }).find(scenario.target + "/Contents/Info.plist"),
              std::string::npos);
    EXPECT_EQ(entriesOf(scenario.directory), kept);
}

// A second transaction of the same update, prepared beside one whose install is under way: it
// never handed off, so it never counts as installed when the other's release arrives, and
// discard ends it whatever stands at the target. While the install holds the application, such
// a prepare is refused outright.
TEST(Finish, ATransactionThatNeverHandedOffIsNeverInstalled) {
    Scenario scenario(/*hostExitsOnHandoff=*/false);
    const std::string otherId = "0D9F2B4C-1A2B-4C3D-8E9F-0123456789AB";
    const std::string other = scenario.applications + "/.swivane-" + kAppId + "-" + otherId;
    auto installer = scenario.installer();
    scenario.writeRequest({{"transactionId", "\"" + otherId + "\""}});
    ASSERT_EQ(installer.prepare(scenario.requestFile), other);
    scenario.writeRequest();
    scenario.prepare();

    std::string installed;
    std::thread installing(
        [&] { installed = failureOf([&] { installer.install(scenario.directory); }); });
    ASSERT_TRUE(eventually([&] { return exists(scenario.directory + "/accepted"); }));
    scenario.writeRequest({{"transactionId", "\"6F9619FF-8B86-D011-B42D-00C04FC96500\""}});
    EXPECT_EQ(failureOf([&] { (void)installer.prepare(scenario.requestFile); }),
              "Another installer owns this application");
    writeFile(scenario.reports + "/1.exit", "");
    installing.join();
    ASSERT_EQ(installed, "<succeeded>");

    EXPECT_EQ(installer.status(other), "original-retained");
    EXPECT_EQ(failureOf([&] { installer.confirm(other); }), "New release is not installed");
    makeBundle(scenario.target, "3");
    EXPECT_EQ(failureOf([&] { installer.discard(other); }), "<succeeded>");
    EXPECT_FALSE(exists(other));
    EXPECT_EQ(scenario.releaseAt(scenario.directory + "/next.app"), "1");
}

namespace {

// Whether a file system is mounted at or below `path`.
bool mountedUnder(const std::string& path) {
    std::string mounts = readFile("/proc/self/mounts");
    return mounts.find(" " + path + "/") != std::string::npos ||
           mounts.find(" " + path + " ") != std::string::npos;
}

// A stand-in for the copier that runs `script` (sh) instead.
std::string scriptTool(const TempDir& dir, const std::string& name, const std::string& script) {
    std::string path = dir / name;
    writeFile(path, "#!/bin/sh\n" + script + "\n");
    fs::permissions(path, fs::perms(0755));
    return path;
}

} // namespace

// A prepare killed with its image attached leaves a directory without a record and with a
// mount that nothing else would ever detach: discard detaches it and removes the directory.
// While such a prepare still runs, its directory is its own.
TEST(Finish, DiscardEndsAPrepareThatNeverFinished) {
    TempDir tools;
    {
        SCOPED_TRACE("killed while copying");
        Scenario scenario;
        InstallerCore::SystemTools killing = builtTools();
        killing.ditto = scriptTool(tools, "ditto-kills", "kill -KILL $PPID; sleep 60");
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            (void)failureOf(
                [&] { scenario.installer({}, 20, killing).prepare(scenario.requestFile); });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "prepare was not killed";
        ASSERT_TRUE(mountedUnder(scenario.directory));
        EXPECT_FALSE(exists(scenario.directory + "/record.json"));

        auto installer = scenario.installer();
        EXPECT_EQ(failureOf([&] { installer.discard(scenario.directory); }), "<succeeded>");
        EXPECT_FALSE(exists(scenario.directory));
        EXPECT_FALSE(mountedUnder(scenario.directory));
        EXPECT_EQ(scenario.releaseAt(scenario.target), "1");
    }
    {
        SCOPED_TRACE("still copying");
        Scenario scenario;
        std::string go = tools / "go";
        InstallerCore::SystemTools waiting = builtTools();
        waiting.ditto = scriptTool(tools, "ditto-waits",
                                   "i=0; while [ ! -e " + go +
                                       " ] && [ $i -lt 2000 ]; do sleep 0.01; "
                                       "i=$((i+1)); done; exec " DITTO_TOOL " \"$@\"");
        auto installer = scenario.installer({}, 20, waiting);
        std::string prepared;
        std::thread preparing(
            [&] { prepared = failureOf([&] { installer.prepare(scenario.requestFile); }); });
        ASSERT_TRUE(eventually([&] { return mountedUnder(scenario.directory); }));
        EXPECT_EQ(failureOf([&] { installer.discard(scenario.directory); }),
                  "Another installer owns this application");
        writeFile(go, "");
        preparing.join();
        EXPECT_EQ(prepared, "<succeeded>");
        EXPECT_EQ(entriesOf(scenario.directory),
                  (std::vector<std::string>{"next.app", "record.json"}));
    }
}
