#include "SystemServices.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "FileIo.h"
#include "InstallerFailure.h"
#include "PlatformErrors.h"

extern char** environ;

namespace InstallerCore {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr auto kTerminateGrace = std::chrono::milliseconds(250);

// Spawn settings: standard streams on /dev/null, no other inherited descriptors, default signal
// handling, and a process group of the tool's own so that ending it also ends what it started.
class SpawnSettings {
public:
    SpawnSettings() {
        check(posix_spawn_file_actions_init(&m_actions));
        m_actionsReady = true;
        check(posix_spawnattr_init(&m_attributes));
        m_attributesReady = true;
        check(posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
        check(
            posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0));
        check(
            posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0));
        check(posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1));

        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        check(posix_spawnattr_setsigdefault(&m_attributes, &all));
        check(posix_spawnattr_setsigmask(&m_attributes, &none));
        check(posix_spawnattr_setpgroup(&m_attributes, 0));
        check(posix_spawnattr_setflags(
            &m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings() {
        if (m_actionsReady)
            posix_spawn_file_actions_destroy(&m_actions);
        if (m_attributesReady)
            posix_spawnattr_destroy(&m_attributes);
    }

    const posix_spawn_file_actions_t* actions() const { return &m_actions; }
    const posix_spawnattr_t* attributes() const { return &m_attributes; }

private:
    static void check(int error) {
        if (error != 0)
            throw std::system_error(error, std::generic_category(), "Cannot set up process launch");
    }

    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attributes{};
    bool m_actionsReady{false};
    bool m_attributesReady{false};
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

// Sleeps in poll steps until `child` has exited or `deadline` has come; whether it exited.
bool pollUntil(const ChildProcess& child, Clock::time_point deadline, Clock::duration step) {
    while (!child.hasExited()) {
        auto now = Clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min(step, deadline - now));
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
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    ensureChildrenCanBeWaitedFor();
    SpawnSettings settings;
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, executable.c_str(), settings.actions(), settings.attributes(),
                              argv.data(), environ);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "Cannot launch " + executable);
    ChildProcess child(pid);

    auto deadline = Clock::now() + durationFromSeconds(timeout);
    if (!pollUntil(child, deadline, kPollInterval)) {
        child.signalGroup(SIGTERM);
        (void)pollUntil(child, Clock::now() + kTerminateGrace, kPollInterval);
        // Also ends helpers the tool started that outlived it or ignored SIGTERM.
        child.signalGroup(SIGKILL);
        child.waitForExit();
        throw InstallerFailure(executable + " timed out");
    }

    std::optional<int> status = child.waitForExit();
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        return;
    // A tool ended by a signal reports the signal number, as the platform's process facility does.
    int code = !status                ? -1
               : WIFEXITED(*status)   ? WEXITSTATUS(*status)
               : WIFSIGNALED(*status) ? WTERMSIG(*status)
                                      : -1;
    throw InstallerFailure(executable + " failed with status " + std::to_string(code));
}

} // namespace InstallerCore
