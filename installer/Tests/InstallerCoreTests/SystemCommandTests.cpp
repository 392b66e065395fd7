#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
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
        // The tool's first line of error output is its reason, after the unchanged text.
        {"explains", "echo 'ditto: /a/next.app/x: No space left on device' >&2; exit 1", 10,
         " failed with status 1: ditto: /a/next.app/x: No space left on device"},
        {"explains-after-blank-lines", "printf '\\n  \\nfirst\\nsecond\\n' >&2; exit 3", 10,
         " failed with status 3: first"},
        {"control-characters", "printf 'a\\033[2Jb\\r\\n' >&2; exit 1", 10,
         " failed with status 1: a?[2Jb"},
        {"says-why-it-hangs", "echo 'waiting for the image' >&2; echo $$ >> \"$1\"; exec sleep 60",
         0.3, " timed out: waiting for the image"},
        // A tool that writes far more than a pipe holds is read as it goes, never stalled.
        {"floods", "head -c 1000000 /dev/zero | tr '\\0' x >&2; exit 1", 10,
         " failed with status 1: "
         ""},
        {"output-on-success", "echo 'only a warning' >&2; exit 0", 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        std::string tool = writeTool(dir, c.name, c.body);
        std::string pidFile = dir / "pids";
        writeFile(pidFile, "");
        std::string expected = tool + c.outcome;
        if (std::string(c.name) == "floods")
            expected += std::string(512, 'x'); // the part of the line that is kept
        if (*c.outcome == '\0') {
            EXPECT_NO_THROW(SystemCommand::run(tool, {pidFile}, c.timeout));
        } else {
            EXPECT_EQ(failureOf([&] { SystemCommand::run(tool, {pidFile}, c.timeout); }), expected);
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
                  "for fd in 0 1 2; do readlink /proc/$$/fd/$fd | sed 's/:.*//' >> \"$out\"; "
                  "done\n"
                  "[ -e /proc/$$/fd/" +
                      std::to_string(stray.get()) +
                      " ] && echo leaked >> \"$out\"\n"
                      "printf '[%s]\\n' \"$@\" >> \"$out\"");
    EXPECT_NO_THROW(SystemCommand::run(tool, {out, "two words", "$HOME", "; exit 3", ""}, 10));
    // Standard error is read for the failure's reason.
    EXPECT_EQ(readFile(out), "/dev/null\n/dev/null\npipe\n[two words]\n[$HOME]\n[; exit 3]\n[]\n");
}

// The helper's caller is a host whose launcher may have set loader variables (a leading empty
// entry of LD_LIBRARY_PATH is the working directory) and a PATH of its own; tools, a signature
// checker among them, run with the session's environment instead.
TEST(SystemCommand, ToolsRunWithTheSessionsEnvironment) {
    TemporaryDirectory dir;
    std::string out = dir / "env";
    std::string tool = writeTool(dir, "env", "env > \"$1\"");
    const std::pair<const char*, const char*> callers[] = {
        {"LD_LIBRARY_PATH", ":/opt/old/lib"},  {"_JPACKAGE_LAUNCHER", "1"},
        {"PATH", ".:/usr/bin:/bin"},           {"DISPLAY", ":42"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
    };
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const auto& [name, value] : callers) {
        const char* before = std::getenv(name);
        saved.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        ::setenv(name, value, 1);
    }
    EXPECT_NO_THROW(SystemCommand::run(tool, {out}, 10));
    for (const auto& [name, value] : saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::string env = "\n" + readFile(out);
    EXPECT_EQ(env.find("\nLD_LIBRARY_PATH="), std::string::npos);
    EXPECT_EQ(env.find("\n_JPACKAGE_LAUNCHER="), std::string::npos);
    EXPECT_NE(env.find("\nPATH=/usr/local/bin:/usr/bin:/bin\n"), std::string::npos);
    EXPECT_NE(env.find("\nDISPLAY=:42\n"), std::string::npos);
    EXPECT_NE(env.find("\nXDG_RUNTIME_DIR=/run/user/1000\n"), std::string::npos);
}

// A helper started with its standard streams closed (a careless host may do that) gets
// descriptors 0 to 2 from its own opens; setting up the tool's streams must not overwrite them.
TEST(SystemCommand, ReportsTheReasonWhenStartedWithoutStandardStreams) {
    TemporaryDirectory dir;
    std::string tool = writeTool(dir, "explains", "echo 'the reason' >&2; exit 4");
    std::string result = dir / "result";
    pid_t runner = ::fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
            ::close(fd);
        std::string message = failureOf([&] { SystemCommand::run(tool, {}, 10); });
        int out = ::open(result.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        (void)!::write(out, message.data(), message.size());
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(runner, nullptr, 0), runner);
    EXPECT_EQ(readFile(result), tool + " failed with status 4: the reason");
}

// A helper killed while a tool runs (a copy out of an attached image, say) takes the tool with
// it, so the image is no longer busy when discard detaches it.
TEST(SystemCommand, AToolDiesWithTheHelperThatRunsIt) {
    TemporaryDirectory dir;
    std::string pidFile = dir / "pids";
    writeFile(pidFile, "");
    std::string tool = writeTool(dir, "copies", "echo $$ >> \"$1\"; exec sleep 60");
    pid_t runner = ::fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        try {
            SystemCommand::run(tool, {pidFile}, 120);
        } catch (...) {
        }
        ::_exit(0);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (recordedPids(pidFile).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<pid_t> started = recordedPids(pidFile);
    ASSERT_EQ(started.size(), 1u);
    ::kill(runner, SIGKILL);
    ASSERT_EQ(::waitpid(runner, nullptr, 0), runner);
    EXPECT_TRUE(allEnded(started));
    if (!allEnded(started))
        ::kill(started.front(), SIGKILL);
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
