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
#include "PlatformErrors.h"
#include "RecordFiles.h"
#include "RequestRules.h"
#include "TransactionLayout.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

constexpr auto kHostPollInterval = std::chrono::milliseconds(100);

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
    std::string phase = directory + "/" + std::string(kPhaseFileName);

    HeldLock lock(destinationLock(target, request.appId));
    if (Support::pathExists(accepted))
        throw InstallerFailure(
            "Transaction was already handed off; inspect status before recovery");
    trust().validate(helperPath(), request.teamId);
    validateBoth(target, staged, request);

    const ProcessIdentity recorded{record.hostStartSeconds, record.hostStartMicroseconds};
    if (processIdentity(request.hostPid) != recorded)
        throw InstallerFailure("Host identity changed before handoff");

    observe()("before-accept");
    durableWrite(record.transactionId, accepted);
    observe()("accepted");

    waitForHostExit(request.hostPid, recorded);

    validateBoth(target, staged, request);
    durableWrite(kPhaseReplacing, phase);
    observe()("before-swap");
    atomicSwap(target, staged);
    observe()("after-swap");
    durableWrite(kPhaseInstalled, phase);
    observe()("before-relaunch");
    relaunch(directory, request);
    durableWrite(kPhaseRelaunchRequested, phase);
}

} // namespace InstallerCore
