// What the installer asks of the system: tools it runs and facts about processes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace InstallerCore {

// The start time of a process as the kernel reports it; with a process id it names one process
// even after the id is reused.
struct ProcessIdentity {
    std::uint64_t seconds{};
    std::uint64_t microseconds{};

    bool operator==(const ProcessIdentity&) const = default;
};

// Absolute paths of the system tools the installer runs. Production paths are those of the tools
// installed with the helper (found from its own location); tests pass their own.
struct SystemTools {
    std::string hdiutil;
    std::string ditto;
    std::string spctl;
    std::string open;

    static SystemTools production();
};

struct SystemCommand {
    // Runs `executable` directly (no shell) with `arguments`, standard input and output on
    // /dev/null, the session's environment (never the caller's loader or launcher variables),
    // and returns when it exits with status 0. Fails with "<executable> failed with status <n>"
    // or, once the tool has been ended, "<executable> timed out", each followed by ": " and the
    // first line the tool wrote to standard error when it wrote one; a launch failure is a
    // std::system_error. On every way out the tool has ended and been reaped; a helper that is
    // killed takes its running tool with it.
    static void run(const std::string& executable, const std::vector<std::string>& arguments,
                    double timeout);
};

struct SystemProcessIdentity {
    // The start time of process `pid` from /proc/<pid>/stat; none for ids below 2 and for
    // processes that do not exist or have already exited (zombies). Any other failure to read
    // it says nothing about the process and is a std::system_error.
    static std::optional<ProcessIdentity> read(std::int32_t pid);
};

// The executable of process `pid` (readlink of /proc/<pid>/exe), invalid UTF-8 replaced by
// U+FFFD; none when it cannot be read.
std::optional<std::string> executablePathOfProcess(std::int32_t pid);

// The running program's own executable, symbolic links resolved (/proc/self/exe: argument 0 is
// chosen by whoever starts the process and cannot name the code that runs).
std::string currentExecutablePath();

} // namespace InstallerCore
