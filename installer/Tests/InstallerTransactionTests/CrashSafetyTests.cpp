#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "Checkpoints.h"
#include "RecordFiles.h"
#include "TransactionFixture.h"

using namespace TransactionTesting;

// The helper killed outright at each checkpoint: no cleanup runs, yet the target holds one
// complete release, the lock dies with the process, and status, confirm and discard carry on
// from what is at the target.
TEST(CrashSafety, KilledAtEachCheckpointLeavesACompleteRelease) {
    for (const Checkpoint& checkpoint : checkpoints()) {
        SCOPED_TRACE(checkpoint.name);
        Scenario scenario;
        scenario.prepare();
        std::string name = checkpoint.name;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto installer = scenario.installer([&](const std::string& reached) {
                if (reached == name)
                    ::kill(::getpid(), SIGKILL);
            });
            try {
                installer.install(scenario.directory);
            } catch (...) {
            }
            ::_exit(0); // reaching here means the checkpoint was never reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        EXPECT_EQ(filesOf(scenario), checkpoint.files);
        auto installer = scenario.installer();
        // Both bundles are whole: neither is half of one release and half of the other.
        std::string target = checkpoint.files.targetRelease;
        EXPECT_TRUE(isCompleteBundle(scenario.target, target));
        EXPECT_TRUE(
            isCompleteBundle(scenario.directory + "/next.app", checkpoint.files.stagedRelease));
        ASSERT_EQ(installer.status(scenario.directory), checkpoint.status);
        if (std::string(checkpoint.status) == "installed") {
            EXPECT_ANY_THROW(installer.discard(scenario.directory));
            installer.confirm(scenario.directory);
        } else {
            EXPECT_ANY_THROW(installer.confirm(scenario.directory));
            installer.discard(scenario.directory);
        }
        EXPECT_FALSE(exists(scenario.directory));
        EXPECT_EQ(scenario.releaseAt(scenario.target), target);
    }
}
