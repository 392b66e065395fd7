#include "Installer.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "DestinationLock.h"
#include "PlatformErrors.h"
#include "RecordFiles.h"
#include "RequestRules.h"
#include "TransactionLayout.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

constexpr auto kHostPollInterval = std::chrono::milliseconds(100);
constexpr double kRelaunchTimeout = 30;

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

void Installer::validateDirectory(const std::string& directory, const InstallRecord& record) const {
    const InstallRequest& request = record.request;
    std::string expected =
        transactionDirectoryPath(request.target, request.appId, record.transactionId);
    if (directory != expected || !isUuidText(record.transactionId) || !isAppIdForm(request.appId) ||
        !isTeamIdForm(request.teamId) || request.installedSequence >= request.releaseSequence)
        throw InstallerFailure("Invalid transaction location or release order");
}

void Installer::atomicSwap(const std::string& first, const std::string& second) const {
    std::string a = canonicalDirectory(first);
    std::string b = canonicalDirectory(second);
    if (a == b || a.starts_with(b + "/") || b.starts_with(a + "/"))
        throw InstallerFailure("Invalid replacement relationship");
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        throw InstallerFailure("Atomic replacement failed (errno " + std::to_string(errno) +
                               "); original retained");
    Support::UniqueFd parent(
        ::open(parentDirectory(a).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent)
        throw InstallerFailure("Cannot open replacement directory for synchronization");
    if (::fsync(parent.get()) != 0)
        throw InstallerFailure("Replacement completed but directory synchronization failed");
}

// The host is gone once its id names no process or another one (a reused id). A read that
// fails tells neither, so it is tried again until the deadline like a host still running.
void Installer::waitForHostExit(std::int32_t pid, const ProcessIdentity& recorded) const {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(exitTimeout()));
    for (;;) {
        try {
            if (processIdentity(pid) != recorded)
                return;
        } catch (const std::system_error&) {
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw InstallerFailure("Host did not exit; original application retained");
        std::this_thread::sleep_for(kHostPollInterval);
    }
}

void Installer::install(const std::string& path) const {
    std::string directory = canonicalDirectory(path);
    InstallRecord record = read<InstallRecord>(directory + "/" + std::string(kRecordFileName));
    const InstallRequest& request = record.request;
    trust().validateScope(request);
    validateDirectory(directory, record);

    const std::string& target = request.target;
    std::string staged = directory + "/" + std::string(kStagedAppName);
    std::string accepted = directory + "/" + std::string(kAcceptedFileName);
    std::string phase = directory + "/" + std::string(kPhaseFileName);

    HeldLock lock(destinationLock(target, request.appId));
    if (exists(accepted))
        throw InstallerFailure(
            "Transaction was already handed off; inspect status before recovery");
    trust().validate(helperPath(), request.teamId);
    validateApp(target, request, request.installedSequence);
    validateApp(staged, request, request.releaseSequence);

    const ProcessIdentity recorded{record.hostStartSeconds, record.hostStartMicroseconds};
    if (processIdentity(request.hostPid) != recorded)
        throw InstallerFailure("Host identity changed before handoff");

    observe()("before-accept");
    durableWrite(record.transactionId, accepted);
    observe()("accepted");

    waitForHostExit(request.hostPid, recorded);

    validateApp(target, request, request.installedSequence);
    validateApp(staged, request, request.releaseSequence);
    durableWrite(kPhaseReplacing, phase);
    observe()("before-swap");
    atomicSwap(target, staged);
    observe()("after-swap");
    durableWrite(kPhaseInstalled, phase);
    observe()("before-relaunch");
    SystemCommand::run(tools().open, {target}, kRelaunchTimeout);
    durableWrite(kPhaseRelaunchRequested, phase);
}

} // namespace InstallerCore
