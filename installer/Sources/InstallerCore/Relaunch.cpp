// Starting the application at the target, and noting in the transaction when it ends again at
// once: a release that dies at start (a crash, a launcher that cannot find its main class) would
// otherwise leave status saying "installed" with nobody to confirm, and nobody to say why.
#include "Installer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "FileIo.h"
#include "TransactionLayout.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kOpenTimeout = 30;
// How long a relaunched application is watched; ending within it counts as ending at start.
constexpr auto kEarlyExitWindow = std::chrono::seconds(10);
constexpr auto kWatchStep = std::chrono::milliseconds(50);
// How long the note waits for a command of the new release that holds the lock.
constexpr auto kNoteLockWait = std::chrono::seconds(2);
constexpr std::size_t kLongestNote = 256;

// The paths the watcher needs, taken before it is forked off.
struct Watch {
    std::string record;
    std::string note;
    std::string lock;
};

// Takes the installation lock without ever creating its file (a lock file that is gone means the
// application's directory is being taken apart, and nothing should appear in it).
Support::UniqueFd lockWithoutCreating(const std::string& path) {
    auto deadline = Clock::now() + kNoteLockWait;
    for (;;) {
        Support::UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!fd)
            return fd;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (Clock::now() >= deadline)
            return Support::UniqueFd();
        std::this_thread::sleep_for(kWatchStep);
    }
}

// Writes `text` into the note prepared before the relaunch, under the lock and only while the
// transaction exists: rewriting a file in place adds no entry to a directory that confirm may be
// removing, and needs no space but the block the few bytes fit in.
void writeNote(const Watch& watch, const std::string& text) {
    Support::UniqueFd lock = lockWithoutCreating(watch.lock);
    if (!lock || !Support::pathExists(watch.record))
        return;
    Support::UniqueFd note(::open(watch.note.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!note)
        return;
    (void)Support::writeAll(note.get(), text);
    (void)::fdatasync(note.get());
    (void)::flock(lock.get(), LOCK_UN);
}

// How the application ended (as waitid reports it), `elapsed` after it was started.
std::string endingText(const siginfo_t& ended, Clock::duration elapsed) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", std::chrono::duration<double>(elapsed).count());
    std::string how = ended.si_code == CLD_EXITED
                          ? "exited with status " + std::to_string(ended.si_status)
                          : "was ended by signal " + std::to_string(ended.si_status);
    return how + " " + seconds + " seconds after it was started";
}

// The one child this process has: the application the opener started, whose parent it became
// when the opener exited.
std::optional<pid_t> onlyChild() {
    std::string self = std::to_string(::getpid());
    std::ifstream children("/proc/" + self + "/task/" + self + "/children");
    pid_t child = 0;
    if (children >> child && child > 0)
        return child;
    return std::nullopt;
}

// Watches the application for the early-exit window: ends when it exits (noting how), when the
// transaction is gone (it was confirmed or discarded), or when the window closes.
void watchApplication(const Watch& watch) {
    auto started = Clock::now();
    std::optional<pid_t> application = onlyChild();
    if (!application)
        return;
    while (Clock::now() - started < kEarlyExitWindow) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(*application), &info, WEXITED | WNOHANG) != 0)
            return;
        if (info.si_pid == *application) {
            writeNote(watch, endingText(info, Clock::now() - started));
            return;
        }
        if (!Support::pathExists(watch.record))
            return;
        std::this_thread::sleep_for(kWatchStep);
    }
}

// Runs in the forked watcher: it becomes the application's parent (a subreaper inherits the
// opener's child), reports the opener's outcome on `report`, then watches. It holds nothing of
// the helper's: not its lock, not the caller's streams, which must close when the helper exits.
[[noreturn]] void runWatcher(const std::string& opener, const std::string& target,
                             const Watch& watch, int report) {
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
            (void)::dup2(null, fd);
    }
    if (report > STDERR_FILENO + 1)
        (void)::close_range(STDERR_FILENO + 1, static_cast<unsigned>(report) - 1, 0);
    (void)::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    (void)::prctl(PR_SET_CHILD_SUBREAPER, 1);

    // "0"; "1" and a failure's message; "2", an error number, a space and what could not be
    // done, for an opener that could not be launched (a platform failure, as from the runner).
    std::string outcome = "0";
    try {
        SystemCommand::run(opener, {target}, kOpenTimeout);
    } catch (const std::system_error& failure) {
        std::string what = failure.what();
        std::string reason = ": " + failure.code().message();
        if (what.ends_with(reason))
            what.resize(what.size() - reason.size());
        outcome = "2" + std::to_string(failure.code().value()) + " " + what;
    } catch (const std::exception& failure) {
        outcome = std::string("1") + failure.what();
    }
    (void)Support::writeAll(report, outcome);
    (void)::close(report);
    if (outcome == "0") {
        try {
            watchApplication(watch);
        } catch (...) {
        }
    }
    ::_exit(0);
}

} // namespace

void Installer::relaunch(const std::string& directory, const InstallRequest& request) const {
    Watch watch{directory + "/" + std::string(kRecordFileName),
                directory + "/" + std::string(kRelaunchNoteFileName),
                lockFilePath(request.target, request.appId)};
    // Made now, while the lock is held; a note that cannot be made is only a note not kept.
    {
        Support::UniqueFd note(::open(watch.note.c_str(),
                                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    }

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "Cannot launch " + tools().open);
    Support::UniqueFd reportRead(fds[0]);
    Support::UniqueFd reportWrite(Support::aboveStandardStreams(fds[1]));
    if (!reportWrite)
        throw std::system_error(errno, std::generic_category(), "Cannot launch " + tools().open);
    pid_t watcher = ::fork();
    if (watcher < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot launch " + tools().open);
    if (watcher == 0)
        runWatcher(tools().open, request.target, watch, reportWrite.get());
    reportWrite.reset();

    // The opener's outcome, as the watcher ran it (see runWatcher).
    std::string outcome;
    char buffer[512];
    for (ssize_t count; (count = Support::readFull(reportRead.get(), buffer, sizeof buffer)) > 0;)
        outcome.append(buffer, static_cast<std::size_t>(count));
    if (outcome == "0")
        return;
    // The watcher is done with nothing to watch; collect it.
    (void)Support::retryInterrupted([&] { return ::waitpid(watcher, nullptr, 0); });
    if (outcome.starts_with("1"))
        throw InstallerFailure(outcome.substr(1));
    std::size_t space = outcome.find(' ');
    if (outcome.starts_with("2") && space != std::string::npos)
        throw std::system_error(std::atoi(outcome.c_str() + 1), std::generic_category(),
                                outcome.substr(space + 1));
    // The watcher died before it could tell.
    throw std::system_error(EIO, std::generic_category(), "Cannot launch " + tools().open);
}

std::optional<std::string> Installer::relaunchNote(const std::string& path) const {
    std::string directory = canonicalDirectory(path);
    std::string notePath = directory + "/" + std::string(kRelaunchNoteFileName);
    Support::UniqueFd note(::open(notePath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!note)
        return std::nullopt;
    char buffer[kLongestNote];
    ssize_t count = Support::readFull(note.get(), buffer, sizeof buffer);
    if (count <= 0)
        return std::nullopt;
    return "The relaunched application " + std::string(buffer, static_cast<std::size_t>(count)) +
           ", before it confirmed the update";
}

} // namespace InstallerCore
