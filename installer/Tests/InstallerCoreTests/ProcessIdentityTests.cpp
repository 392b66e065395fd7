#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>

#include "Installer.h"
#include "SystemServices.h"
#include "TestSupport.h"

extern char** environ;

using namespace InstallerCore;
using namespace InstallerTesting;

namespace {

// A child running `program` with `arguments`, killed and reaped on destruction.
class Child {
public:
    explicit Child(const std::string& program, std::vector<std::string> arguments = {"60"}) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        m_arguments = std::move(arguments);
        if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
    }
    ~Child() { end(); }

    pid_t pid() const { return m_pid; }
    // Kills the child; it stays a zombie until reaped.
    void kill() const {
        if (m_pid > 0) // never -1: that would signal every process we may signal
            ::kill(m_pid, SIGKILL);
    }
    void end() {
        if (m_reaped || m_pid <= 0)
            return;
        kill();
        ::waitpid(m_pid, nullptr, 0);
        m_reaped = true;
    }
    // Waits for the child to become a zombie without collecting it.
    void awaitExitUnreaped() const {
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
    }

private:
    pid_t m_pid{-1};
    bool m_reaped{false};
    std::vector<std::string> m_arguments;
};

const std::string kSleep = "/bin/sleep";

std::uint64_t ticksSinceBoot() {
    std::ifstream uptime("/proc/uptime");
    double seconds = 0;
    uptime >> seconds;
    return static_cast<std::uint64_t>(seconds * static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

} // namespace

TEST(ProcessIdentity, IdsBelowTwoHaveNone) {
    for (std::int32_t pid : {1, 0, -5, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(SystemProcessIdentity::read(pid));
    }
}

TEST(ProcessIdentity, IsStableForALiveProcessAndGoneOnceItExits) {
    Child child(kSleep);
    ASSERT_GT(child.pid(), 0);
    auto first = SystemProcessIdentity::read(child.pid());
    ASSERT_TRUE(first);
    EXPECT_EQ(SystemProcessIdentity::read(child.pid()), first);
    // Our own process started earlier, so its identity is no later.
    auto self = SystemProcessIdentity::read(::getpid());
    ASSERT_TRUE(self);
    EXPECT_LE(std::tie(self->seconds, self->microseconds),
              std::tie(first->seconds, first->microseconds));
    EXPECT_LT(first->microseconds, 1'000'000u);

    child.kill();
    child.awaitExitUnreaped();
    EXPECT_FALSE(SystemProcessIdentity::read(child.pid())) << "an uncollected zombie has exited";
    child.end();
    EXPECT_FALSE(SystemProcessIdentity::read(child.pid()));
}

TEST(ProcessIdentity, DiffersWhenTheIdIsReused) {
    Child first(kSleep);
    ASSERT_GT(first.pid(), 0);
    auto original = SystemProcessIdentity::read(first.pid());
    ASSERT_TRUE(original);
    pid_t reused = first.pid();
    first.end();

    // Start times count clock ticks: let at least one pass so a new process cannot share it.
    std::uint64_t startTicks = original->seconds * ::sysconf(_SC_CLK_TCK) +
                               original->microseconds * ::sysconf(_SC_CLK_TCK) / 1'000'000;
    for (int i = 0; i < 1000 && ticksSinceBoot() <= startTicks + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Hand the same id to a new process through the kernel's last-allocated-id knob; other
    // processes on the machine may take it first, so try a few times.
    std::unique_ptr<Child> second;
    for (int attempt = 0; attempt < 50 && !second; ++attempt) {
        std::ofstream lastPid("/proc/sys/kernel/ns_last_pid");
        lastPid << reused - 1;
        lastPid.close();
        if (!lastPid)
            GTEST_SKIP() << "cannot choose process ids here (needs CAP_SYS_ADMIN)";
        auto candidate = std::make_unique<Child>(kSleep);
        if (candidate->pid() == reused)
            second = std::move(candidate);
    }
    ASSERT_TRUE(second) << "the id was never handed out again";
    auto replacement = SystemProcessIdentity::read(reused);
    ASSERT_TRUE(replacement);
    EXPECT_NE(replacement, original);
}

// Runs `body` in a forked child that strace, with `options`, traces from before `body` starts;
// the child's exit status, or -1 when it did not exit normally.
int runUnderStrace(const std::vector<std::string>& options, const std::function<int()>& body) {
    int go[2];
    if (::pipe(go) != 0)
        return -1;
    pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        char byte = 0;
        (void)!::read(go[0], &byte, 1);
        ::_exit(body());
    }
    ::close(go[0]);
    std::vector<std::string> args{"/usr/bin/strace", "-qq", "-o",
                                  "/dev/null",       "-p",  std::to_string(child)};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t tracer = -1;
    bool attached = ::posix_spawn(&tracer, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
    std::string status = "/proc/" + std::to_string(child) + "/status";
    for (int i = 0; attached && i < 4000; ++i) {
        std::ifstream in(status);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("TracerPid:\t0\n") == std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    (void)!::write(go[1], "x", 1);
    ::close(go[1]);
    int code = 0;
    ::waitpid(child, &code, 0);
    if (tracer > 0)
        ::waitpid(tracer, nullptr, 0);
    return WIFEXITED(code) ? WEXITSTATUS(code) : -1;
}

// Only a process that is gone has no identity. A read of its stat file that fails for another
// reason (a full descriptor table, no memory, an I/O error) must not pass for an exit: it
// fails, so that a waiting install keeps waiting instead of swapping bundles under a host that
// still runs. The failures are injected into the real reads of a live process's file.
TEST(ProcessIdentity, OnlyAGoneProcessHasNoIdentity) {
    Child child(kSleep);
    ASSERT_GT(child.pid(), 0);
    std::string stat = "/proc/" + std::to_string(child.pid()) + "/stat";
    enum Outcome { none = 10, failed, read };
    struct Case {
        const char* call;
        const char* error;
        int errorNumber;
        Outcome outcome;
    };
    for (Case c :
         {Case{"openat", "ENOENT", ENOENT, none}, Case{"read", "ESRCH", ESRCH, none},
          Case{"openat", "EMFILE", EMFILE, failed}, Case{"openat", "ENOMEM", ENOMEM, failed},
          Case{"read", "EIO", EIO, failed}, Case{"read", "EINTR", EINTR, read}}) {
        SCOPED_TRACE(std::string(c.call) + " fails with " + c.error);
        int outcome = runUnderStrace(
            {"-P", stat, "-e", "trace=openat,read", "-e",
             "inject=" + std::string(c.call) + ":error=" + c.error + ":when=1"},
            [&] {
                try {
                    return SystemProcessIdentity::read(child.pid()) ? int(read) : int(none);
                } catch (const std::system_error& failure) {
                    return failure.code().value() == c.errorNumber ? int(failed) : 1;
                }
            });
        EXPECT_EQ(outcome, c.outcome) << "10: none, 11: failed, 12: read, 1: another error";
    }
}

TEST(ProcessPath, NamesTheRunningExecutable) {
    auto installer = makeInstaller(std::make_shared<RecordingTrust>());
    EXPECT_EQ(installer.processPath(::getpid()),
              std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(installer.processIdentity(::getpid()), SystemProcessIdentity::read(::getpid()));

    Child child(kSleep);
    EXPECT_EQ(installer.processPath(child.pid()), std::filesystem::canonical(kSleep).string());
    child.end();
    EXPECT_FALSE(installer.processPath(child.pid()));
    EXPECT_FALSE(installer.processPath(0));
    EXPECT_FALSE(installer.processPath(-5));
}

TEST(ProcessPath, ReplacesBytesThatAreNotUtf8) {
    TemporaryDirectory dir;
    std::string program = dir / "sl\xff"
                                "eep\xe2\x82";
    std::filesystem::copy_file(std::filesystem::canonical(kSleep), program);
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    auto installer = makeInstaller(std::make_shared<RecordingTrust>());
    Child child(program);
    ASSERT_GT(child.pid(), 0);
    EXPECT_EQ(installer.processPath(child.pid()), dir / "sl\xef\xbf\xbd"
                                                        "eep\xef\xbf\xbd");
}
