#include "Installer.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "ConcurrentStep.h"
#include "DestinationLock.h"
#include "FileIo.h"
#include "PhaseFile.h"
#include "PlatformErrors.h"
#include "RecordFiles.h"
#include "RequestRules.h"
#include "TransactionLayout.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

constexpr auto kHostPollInterval = std::chrono::milliseconds(100);

void recordAfterExchange(PhaseFile& phase, std::string_view value) noexcept {
    try {
        phase.write(value);
    } catch (const std::exception&) {
    }
}

std::string baseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Opens the directory at the canonical path `path`, or fails with errno set (ELOOP when a link
// stands anywhere in the way): the last component is not followed, and the kernel's own name for
// what was opened must be `path` itself.
Support::UniqueFd openCanonicalDirectory(const std::string& path) {
    Support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return fd;
    std::array<char, PATH_MAX> opened{};
    std::string link = "/proc/self/fd/" + std::to_string(fd.get());
    ssize_t length = ::readlink(link.c_str(), opened.data(), opened.size());
    if (length < 0)
        return Support::UniqueFd();
    if (std::string_view(opened.data(), static_cast<std::size_t>(length)) != path) {
        errno = ELOOP;
        return Support::UniqueFd();
    }
    return fd;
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
    // The paths were checked a moment ago; from here each parent is held open and the exchange
    // names the bundles relative to it, so a link swapped in meanwhile cannot redirect it.
    auto refused = [](int error) {
        return InstallerFailure("Atomic replacement failed (errno " + std::to_string(error) +
                                "); original retained");
    };
    Support::UniqueFd parentOfA = openCanonicalDirectory(parentDirectory(a));
    if (!parentOfA)
        throw refused(errno);
    Support::UniqueFd parentOfB = openCanonicalDirectory(parentDirectory(b));
    if (!parentOfB)
        throw refused(errno);
    if (::renameat2(parentOfA.get(), baseName(a).c_str(), parentOfB.get(), baseName(b).c_str(),
                    RENAME_EXCHANGE) != 0)
        throw refused(errno);
    if (::fsync(parentOfA.get()) != 0 || ::fsync(parentOfB.get()) != 0)
        throw InstallerFailure("Replacement completed but directory synchronization failed");
}

// The host is gone once its id names no process or another one (a reused id). A read that
// fails tells neither, so it is tried again until the deadline like a host still running.
bool Installer::hostExitsBy(std::int32_t pid, const ProcessIdentity& recorded,
                            std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
        try {
            if (processIdentity(pid) != recorded)
                return true;
        } catch (const std::system_error&) {
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kHostPollInterval);
    }
}

// The installed and the staged bundle are checked side by side, each on its own file set; the
// installed one's failure comes first, as when they are checked one after the other.
void Installer::validateBoth(const std::string& target, const std::string& staged,
                             const InstallRequest& request) const {
    ConcurrentStep stagedCheck([&] { validateApp(staged, request, request.releaseSequence); });
    validateApp(target, request, request.installedSequence);
    stagedCheck.join();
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

    HeldLock lock(destinationLock(target, request.appId));
    if (Support::pathExists(accepted))
        throw InstallerFailure(
            "Transaction was already handed off; inspect status before recovery");
    trust().validate(helperPath(), request.teamId);
    validateBoth(target, staged, request);

    const ProcessIdentity recorded{record.hostStartSeconds, record.hostStartMicroseconds};
    if (processIdentity(request.hostPid) != recorded)
        throw InstallerFailure("Host identity changed before handoff");

    PhaseFile phase(directory + "/" + std::string(kPhaseFileName));
    observe()("before-accept");

    // Once "accepted" may be seen the host quits, and from then on whatever stops install must
    // still leave the user a running application: the one then at the target is started, as
    // after a swap, and the failure is reported as it is. A host that stays is left alone.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(exitTimeout()));
    // An opener that could not even be launched started nothing, so it is tried once more rather
    // than leave the user without the application; one that ran and failed may have started it.
    auto openTarget = [&] {
        try {
            relaunch(directory, request);
        } catch (const std::system_error&) {
            relaunch(directory, request);
        }
    };
    bool opened = false;
    try {
        durableWrite(record.transactionId, accepted);
        observe()("accepted");
        if (!hostExitsBy(request.hostPid, recorded, deadline))
            throw InstallerFailure("Host did not exit; original application retained");

        validateBoth(target, staged, request);
        phase.write(kPhaseReplacing);
        observe()("before-swap");
        atomicSwap(target, staged);
        observe()("after-swap");
        // The exchange is done: a progress record that cannot be written must neither keep the
        // new release from starting nor make the update look failed.
        recordAfterExchange(phase, kPhaseInstalled);
        observe()("before-relaunch");
        opened = true;
        openTarget();
        recordAfterExchange(phase, kPhaseRelaunchRequested);
    } catch (...) {
        if (!opened && Support::pathExists(accepted) &&
            hostExitsBy(request.hostPid, recorded, deadline)) {
            try {
                openTarget();
            } catch (const std::exception&) {
                // The failure that got here is the one to report.
            }
        }
        throw;
    }
}

} // namespace InstallerCore
