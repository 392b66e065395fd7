#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Fixture.h"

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

// A target that carries neither release, or is not there at all, stops every ending command
// and leaves the transaction as it was.
TEST(Finish, ForeignOrMissingTargetPreservesTheTransaction) {
    Scenario scenario;
    scenario.prepare();
    auto installer = scenario.installer();
    makeBundle(scenario.target, "3");
    const std::string foreign =
        "Unexpected application identity; preserve transaction files for recovery";
    EXPECT_EQ(failureOf([&] { (void)installer.status(scenario.directory); }), foreign);
    EXPECT_EQ(failureOf([&] { installer.confirm(scenario.directory); }), foreign);
    EXPECT_EQ(failureOf([&] { installer.discard(scenario.directory); }), foreign);
    EXPECT_EQ(entriesOf(scenario.directory), (std::vector<std::string>{"next.app", "record.json"}));

    makeBundle(scenario.target, "1", "orvel.other");
    EXPECT_EQ(failureOf([&] { (void)installer.status(scenario.directory); }),
              "Application identity, release or update policy does not match");

    fs::remove_all(scenario.target);
    EXPECT_NE(failureOf([&] {
                  (void)installer.status(scenario.directory);
              }).find(scenario.target + "/Contents/Info.plist"),
              std::string::npos);
    EXPECT_EQ(entriesOf(scenario.directory), (std::vector<std::string>{"next.app", "record.json"}));
}
