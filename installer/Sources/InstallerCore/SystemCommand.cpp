#include "SystemServices.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "FileIo.h"
#include "InstallerFailure.h"
#include "PlatformErrors.h"
#include "SessionEnvironment.h"
#include "UniqueFd.h"

extern char** environ;

namespace InstallerCore {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr auto kTerminateGrace = std::chrono::milliseconds(250);

// Everything a launch needs, made before the fork: the child of a process that may run other
// threads can only make system calls until it has executed the tool.
struct LaunchPlan {
    std::vector<char*> argv;
    std::vector<std::string> environmentEntries;
    std::vector<char*> environment;
    Support::UniqueFd null;
    pid_t parent{};
};

// Runs in the forked child: the standard streams on /dev/null but standard error on
// `errorOutput`, no other inherited descriptors, default signal handling, a process group of
// its own (ending it ends what the tool started), and death with the helper: a killed helper
// must not leave a copy running that holds the image busy. Writes errno to `report` on failure.
[[noreturn]] void becomeTool(const LaunchPlan& plan, int errorOutput, int report) {
    int error = 0;
    auto step = [&](bool ok) {
        if (!ok && error == 0)
            error = errno;
    };
    step(::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0);
    // The helper may have died before the line above took effect.
    if (::getppid() != plan.parent)
        ::_exit(127);
    step(::setpgid(0, 0) == 0);
    step(::dup2(plan.null.get(), STDIN_FILENO) >= 0);
    step(::dup2(plan.null.get(), STDOUT_FILENO) >= 0);
    step(::dup2(errorOutput, STDERR_FILENO) >= 0);
    // The report pipe closes itself on exec; every other descriptor goes now.
    if (report > STDERR_FILENO + 1)
        (void)::close_range(STDERR_FILENO + 1, static_cast<unsigned>(report) - 1, 0);
    (void)::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        (void)::sigaction(signal, &defaults, nullptr); // SIGKILL, SIGSTOP and gaps refuse
    sigset_t none;
    sigemptyset(&none);
    step(::sigprocmask(SIG_SETMASK, &none, nullptr) == 0);
    if (error == 0) {
        ::execve(plan.argv.front(), plan.argv.data(), plan.environment.data());
        error = errno;
    }
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// A tool's standard error, read as it comes so that a talkative tool never blocks on a full
// pipe; only the first line is kept, since that is what says why the tool failed.
class ErrorOutput {
public:
    static constexpr std::size_t kKept = 512;

    ErrorOutput() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "Cannot set up process launch");
        m_read.reset(fds[0]);
        m_write.reset(Support::aboveStandardStreams(fds[1]));
        if (!m_write)
            throw std::system_error(errno, std::generic_category(), "Cannot set up process launch");
        (void)::fcntl(m_read.get(), F_SETFL, O_NONBLOCK);
    }

    int writeEnd() const { return m_write.get(); }
    // Once the tool has it: a tool that exits closes its end, so the pipe can report the end.
    void closeWriteEnd() { m_write.reset(); }

    // Waits up to `step` for output, keeping what arrives; sleeps once everyone closed the pipe.
    void waitFor(Clock::duration step) {
        if (!m_read) {
            std::this_thread::sleep_for(step);
            return;
        }
        auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(step).count();
        pollfd ready{m_read.get(), POLLIN, 0};
        (void)::poll(&ready, 1, static_cast<int>(milliseconds));
        drain();
    }

    // Takes whatever is buffered without waiting.
    void drain() {
        char buffer[4096];
        while (m_read) {
            ssize_t count = ::read(m_read.get(), buffer, sizeof buffer);
            if (count > 0) {
                if (m_text.size() < kKept)
                    m_text.append(buffer,
                                  std::min(static_cast<std::size_t>(count), kKept - m_text.size()));
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count == 0 || errno != EAGAIN)
                m_read.reset(); // every writer is gone (or the pipe broke): nothing more comes
            return;
        }
    }

    // The first line that says anything, control characters made visible, or "".
    std::string firstLine() const {
        std::size_t begin = 0;
        while (begin < m_text.size()) {
            std::size_t end = m_text.find('\n', begin);
            if (end == std::string::npos)
                end = m_text.size();
            std::string line = m_text.substr(begin, end - begin);
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
                line.pop_back();
            if (!line.empty()) {
                for (char& c : line) {
                    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                        c = '?';
                }
                return line;
            }
            begin = end + 1;
        }
        return "";
    }

private:
    Support::UniqueFd m_read;
    Support::UniqueFd m_write;
    std::string m_text;
};

// A launched tool, owned until it has been reaped. Destroying an unreaped one kills its process
// group and reaps it, so no way out of run() leaves a child behind.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (m_reaped)
            return;
        signalGroup(SIGKILL);
        waitForExit();
    }

    // Whether the tool has exited; it stays unreaped (a zombie keeps its process group id
    // reserved, so signalling the group cannot reach an unrelated process).
    bool hasExited() const {
        siginfo_t info{};
        if (Support::retryInterrupted([&] {
                return ::waitid(P_PID, static_cast<id_t>(m_pid), &info,
                                WEXITED | WNOHANG | WNOWAIT);
            }) != 0)
            return true; // cannot be waited for: nothing is left to end
        return info.si_pid == m_pid;
    }

    void signalGroup(int signal) const { (void)::kill(-m_pid, signal); } // group may be gone

    // Reaps the tool; its wait status, or none when the kernel no longer reports it.
    std::optional<int> waitForExit() {
        if (m_reaped)
            return m_status;
        int status = 0;
        bool reported =
            Support::retryInterrupted([&] { return ::waitpid(m_pid, &status, 0); }) >= 0;
        m_reaped = true;
        if (!reported)
            return std::nullopt;
        m_status = status;
        return status;
    }

private:
    pid_t m_pid;
    bool m_reaped{false};
    std::optional<int> m_status;
};

// Waits in poll steps, reading the tool's error output, until `child` has exited or `deadline`
// has come; whether it exited.
bool pollUntil(const ChildProcess& child, ErrorOutput& output, Clock::time_point deadline,
               Clock::duration step) {
    while (!child.hasExited()) {
        auto now = Clock::now();
        if (now >= deadline)
            return false;
        output.waitFor(std::min(step, deadline - now));
    }
    return true;
}

std::chrono::nanoseconds durationFromSeconds(double seconds) {
    if (!(seconds > 0))
        return std::chrono::nanoseconds(0);
    // Beyond a century every timeout means "wait"; cap before converting to stay in range.
    constexpr double kLongest = 100.0 * 365 * 24 * 3600;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::min(seconds, kLongest)));
}

// A SIGCHLD ignored by whoever started the helper would be inherited and make the kernel reap
// tools on its own, hiding their exit status.
void ensureChildrenCanBeWaitedFor() {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
        struct sigaction reset {};
        reset.sa_handler = SIG_DFL;
        sigemptyset(&reset.sa_mask);
        (void)::sigaction(SIGCHLD, &reset, nullptr);
    }
}

} // namespace

void SystemCommand::run(const std::string& executable, const std::vector<std::string>& arguments,
                        double timeout) {
    // A NUL byte would silently cut an argument short.
    checkedPath(executable);
    for (const std::string& argument : arguments) {
        if (argument.find('\0') != std::string::npos)
            throw std::system_error(EINVAL, std::generic_category(), "Cannot launch " + executable);
    }
    LaunchPlan plan;
    plan.argv.reserve(arguments.size() + 2);
    plan.argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
        plan.argv.push_back(const_cast<char*>(argument.c_str()));
    plan.argv.push_back(nullptr);
    // Tools run as the session would run them: what the helper's caller set for itself (a
    // loader path whose empty entry means the working directory, say) must not change what a
    // signature checker loads.
    plan.environmentEntries = Support::sessionEnvironment(environ);
    plan.environment = Support::environmentBlock(plan.environmentEntries);
    plan.null.reset(Support::aboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC)));
    if (!plan.null)
        throw std::system_error(errno, std::generic_category(), "Cannot set up process launch");
    plan.parent = ::getpid();

    ensureChildrenCanBeWaitedFor();
    ErrorOutput output;
    int reportFds[2];
    if (::pipe2(reportFds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "Cannot set up process launch");
    Support::UniqueFd reportRead(reportFds[0]);
    Support::UniqueFd reportWrite(Support::aboveStandardStreams(reportFds[1]));
    if (!reportWrite)
        throw std::system_error(errno, std::generic_category(), "Cannot set up process launch");
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot launch " + executable);
    if (pid == 0)
        becomeTool(plan, output.writeEnd(), reportWrite.get());
    ChildProcess child(pid);
    reportWrite.reset();
    output.closeWriteEnd();

    // The report pipe closes on a successful exec; otherwise it carries the child's errno.
    int launchError = 0;
    if (Support::readFull(reportRead.get(), &launchError, sizeof launchError) ==
        static_cast<ssize_t>(sizeof launchError)) {
        child.waitForExit();
        throw std::system_error(launchError, std::generic_category(),
                                "Cannot launch " + executable);
    }

    // The tool's own first line of error output says why; the text before it stays as it was.
    auto failure = [&](const std::string& outcome) {
        output.drain();
        std::string reason = output.firstLine();
        return InstallerFailure(executable + outcome + (reason.empty() ? "" : ": " + reason));
    };
    auto deadline = Clock::now() + durationFromSeconds(timeout);
    if (!pollUntil(child, output, deadline, kPollInterval)) {
        child.signalGroup(SIGTERM);
        (void)pollUntil(child, output, Clock::now() + kTerminateGrace, kPollInterval);
        // Also ends helpers the tool started that outlived it or ignored SIGTERM.
        child.signalGroup(SIGKILL);
        child.waitForExit();
        throw failure(" timed out");
    }

    std::optional<int> status = child.waitForExit();
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        return;
    // A tool ended by a signal reports the signal number, as the platform's process facility does.
    int code = !status                ? -1
               : WIFEXITED(*status)   ? WEXITSTATUS(*status)
               : WIFSIGNALED(*status) ? WTERMSIG(*status)
                                      : -1;
    throw failure(" failed with status " + std::to_string(code));
}

} // namespace InstallerCore
