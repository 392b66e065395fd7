#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <system_error>
#include <thread>

#include "SystemServices.h"
#include "TestSupport.h"
#include "UniqueFd.h"

using namespace InstallerCore;
using namespace InstallerTesting;

namespace {

std::string writeTool(const TemporaryDirectory& dir, const std::string& name,
                      const std::string& body) {
    std::string path = dir / name;
    writeFile(path, "#!/bin/sh\n" + body + "\n", 0755);
    return path;
}

// Process ids the tools wrote, one per line.
std::vector<pid_t> recordedPids(const std::string& file) {
    std::istringstream lines(readFile(file));
    std::vector<pid_t> pids;
    for (pid_t pid; lines >> pid;)
        pids.push_back(pid);
    return pids;
}

// Whether every process has ended; a killed grandchild may briefly remain until the process that
// adopted it collects it, so this polls with a bound.
bool allEnded(const std::vector<pid_t>& pids) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (pid_t pid : pids) {
        while (SystemProcessIdentity::read(pid)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return true;
}

bool hasNoChildren() {
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

} // namespace

TEST(SystemCommand, ReportsHowEachToolEnded) {
    struct Case {
        const char* name;
        const char* body;
        double timeout;
        const char* outcome; // appended to the tool path; empty for success
    };
    // Tools that keep running record their own id and that of a process they started, so the
    // test can see that the whole tree was ended.
    const Case cases[] = {
        {"exits-zero", "exit 0", 10, ""},
        {"exits-later", "sleep 0.2; exit 0", 10, ""},
        {"exits-one", "exit 1", 10, " failed with status 1"},
        {"exits-seven", "exit 7", 10, " failed with status 7"},
        {"killed-by-signal", "kill -KILL $$", 10, " failed with status 9"},
        {"hangs", "echo $$ >> \"$1\"; sleep 60 & echo $! >> \"$1\"; wait", 0.3, " timed out"},
        {"ignores-term", "trap '' TERM; echo $$ >> \"$1\"; sleep 60 & echo $! >> \"$1\"; wait", 0.3,
         " timed out"},
        {"timeout-zero", "echo $$ >> \"$1\"; exec sleep 60", 0, " timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        std::string tool = writeTool(dir, c.name, c.body);
        std::string pidFile = dir / "pids";
        writeFile(pidFile, "");
        if (*c.outcome == '\0') {
            EXPECT_NO_THROW(SystemCommand::run(tool, {pidFile}, c.timeout));
        } else {
            EXPECT_EQ(failureOf([&] { SystemCommand::run(tool, {pidFile}, c.timeout); }),
                      tool + c.outcome);
        }
        EXPECT_TRUE(hasNoChildren());
        EXPECT_TRUE(allEnded(recordedPids(pidFile)));
    }
}

TEST(SystemCommand, RunsWithoutAShellOnNullStreamsAndNoInheritedDescriptors) {
    TemporaryDirectory dir;
    // A descriptor without close-on-exec, as a careless caller might hold (a lock, say).
    Support::UniqueFd stray(::open("/dev/null", O_RDONLY));
    ASSERT_TRUE(stray);
    std::string out = dir / "out";
    std::string tool =
        writeTool(dir, "report",
                  "out=$1; shift\n"
                  "for fd in 0 1 2; do echo \"$(readlink /proc/$$/fd/$fd)\" >> \"$out\"; done\n"
                  "[ -e /proc/$$/fd/" +
                      std::to_string(stray.get()) +
                      " ] && echo leaked >> \"$out\"\n"
                      "printf '[%s]\\n' \"$@\" >> \"$out\"");
    EXPECT_NO_THROW(SystemCommand::run(tool, {out, "two words", "$HOME", "; exit 3", ""}, 10));
    EXPECT_EQ(readFile(out),
              "/dev/null\n/dev/null\n/dev/null\n[two words]\n[$HOME]\n[; exit 3]\n[]\n");
}

TEST(SystemCommand, LaunchFailuresArePlatformFailures) {
    TemporaryDirectory dir;
    writeFile(dir / "not-executable", "#!/bin/sh\nexit 0\n", 0644);
    for (const std::string& path : {dir / "missing", dir / "not-executable", dir.path()}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(SystemCommand::run(path, {}, 10), std::system_error);
    }
    EXPECT_TRUE(hasNoChildren());
}

TEST(SystemCommand, SeesExitStatusEvenWhenStartedWithChildSignalsIgnored) {
    // A parent that ignores SIGCHLD passes that on through exec; the kernel would then reap
    // tools by itself and their status would be lost.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    TemporaryDirectory dir;
    std::string tool = writeTool(dir, "exits-three", "exit 3");
    std::string failure = failureOf([&] { SystemCommand::run(tool, {}, 10); });
    ::sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(failure, tool + " failed with status 3");
}
