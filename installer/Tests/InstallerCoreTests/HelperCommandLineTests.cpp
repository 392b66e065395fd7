/*
 * Runs the real helper binary as a child process and checks its exit status and both output
 * streams when the command line or the path is refused. The tests go through runHelper, which
 * starts the program in a given working directory, waits for it to end and returns what it left as
 * an Outcome. The expected texts are compared byte for byte, so a change of wording in the helper
 * shows up here.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"

extern char** environ;

using namespace InstallerTesting;

namespace {

struct Outcome {
    // Stays -1 when the helper could not be started, which no expected exit status here equals.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the real helper with `arguments` (after the program name), capturing both streams.
Outcome runHelper(const std::vector<std::string>& arguments, const std::string& workDir) {
    // Kept apart from workDir, so the capture files never appear in the directory the helper works
    // in.
    TemporaryDirectory streams;
    std::string outPath = streams / "out", errPath = streams / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A relative argument such as "missing" is therefore looked up in workDir, not in the
    // directory the tests were started from.
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    std::vector<char*> argv{const_cast<char*>(SWIVANE_HELPER_BINARY)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer; the other entries point
    // into `arguments`, which outlives the call.
    argv.push_back(nullptr);
    Outcome outcome;
    pid_t pid = -1;
    if (::posix_spawn(&pid, SWIVANE_HELPER_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Death by a signal becomes 128 plus its number, so an abort (signal 6) gives 134 and
        // cannot pass for the ordinary failure status 1.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = readFile(outPath);
    outcome.err = readFile(errPath);
    return outcome;
}

const std::string kUsage = "Usage: swivane-helper prepare|install|status <path>\n";

} // namespace

TEST(HelperCommandLine, ArgumentCountComesBeforeTheCommandWord) {
    TemporaryDirectory dir;
    // "prepre" alone is both an unknown word and a wrong count; expecting the usage text for it
    // proves that the count is checked first.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"prepare"}, {"prepre"}, {"status", dir.path(), "extra"}, {"a", "b", "c", "d"}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        Outcome outcome = runHelper(arguments, dir.path());
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, kUsage);
        EXPECT_EQ(outcome.out, "");
    }
}

TEST(HelperCommandLine, CommandWordsMatchExactly) {
    TemporaryDirectory dir;
    // Two arguments are passed each time, so the count is right and only the word can be at fault;
    // the empty string still counts as an argument.
    for (const char* word : {"Prepare", "PREPARE", "prepare ", "stat", "help", "--help", ""}) {
        SCOPED_TRACE(word);
        Outcome outcome = runHelper({word, dir.path()}, dir.path());
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "Unknown helper command\n");
        EXPECT_EQ(outcome.out, "");
    }
}

TEST(HelperCommandLine, EveryCommandWordReachesItsOperation) {
    // Each command is given a path that its operation must refuse; what matters here is that the
    // word was accepted and the failure is reported as one line on standard error only.
    TemporaryDirectory dir;
    for (const char* word : {"prepare", "install", "status", "discard", "confirm"}) {
        SCOPED_TRACE(word);
        Outcome outcome = runHelper({word, "missing"}, dir.path());
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        ASSERT_FALSE(outcome.err.empty());
        // The first newline must also be the last character, which rules out a second line and a
        // missing line end.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_NE(outcome.err, kUsage);
        EXPECT_NE(outcome.err, "Unknown helper command\n");
    }
}
