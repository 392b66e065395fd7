#include "Installer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ConcurrentStep.h"
#include "DestinationLock.h"
#include "DurableTree.h"
#include "FileIo.h"
#include "ImageDetach.h"
#include "PlatformErrors.h"
#include "RecordFiles.h"
#include "RemoveTree.h"
#include "RequestRules.h"
#include "SwapLayout.h"
#include "TransactionLayout.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

constexpr double kAttachTimeout = 120;
constexpr double kCopyTimeout = 600;

// The extension test of the target and of the image's entries: the text after the last "."
// of the last component, exactly "app". A name that only starts with a "." has no extension.
bool hasAppExtension(const std::string& path) {
    std::filesystem::path name = std::filesystem::path(path).filename();
    return name.extension() == ".app";
}

// Undoes a preparation that did not finish: detaches the image if it is attached, then removes
// the transaction directory. Both are best effort; the failure that got here is what counts.
class StagingCleanup {
public:
    StagingCleanup(const SystemTools& tools, std::string directory, std::string mountPoint)
        : m_tools(tools), m_directory(std::move(directory)), m_mountPoint(std::move(mountPoint)) {}
    StagingCleanup(const StagingCleanup&) = delete;
    StagingCleanup& operator=(const StagingCleanup&) = delete;
    ~StagingCleanup() {
        if (m_done)
            return;
        if (m_attached)
            detachIgnoringOutcome(m_tools, m_mountPoint);
        try {
            removeTree(m_directory, {});
        } catch (const std::exception&) {
        }
    }

    void attached(bool value) { m_attached = value; }
    void done() { m_done = true; }

private:
    const SystemTools& m_tools;
    std::string m_directory;
    std::string m_mountPoint;
    bool m_attached{false};
    bool m_done{false};
};

// The single entry of `mountPoint` with the "app" extension, hidden entries included.
std::string onlyApplicationIn(const std::string& mountPoint) {
    std::vector<std::string> apps;
    for (const auto& entry : std::filesystem::directory_iterator(mountPoint)) {
        std::string name = entry.path().filename().string();
        if (hasAppExtension(name))
            apps.push_back(name);
    }
    if (apps.size() != 1)
        throw InstallerFailure("DMG must contain exactly one top-level application");
    return mountPoint + "/" + apps.front();
}

} // namespace

std::string Installer::prepare(const std::string& requestFile) const {
    InstallRequest request = read<InstallRequest>(requestFile);
    trust().validateScope(request);

    std::string target = canonicalDirectory(request.target);
    if (!hasAppExtension(target) || request.installedSequence < 0 ||
        request.installedSequence >= request.releaseSequence || request.size < 1 ||
        !isAppIdForm(request.appId) || !isTeamIdForm(request.teamId))
        throw InstallerFailure("Invalid installation request");
    if (target != request.target)
        throw InstallerFailure("Target must be canonical");
    // A relative archive would be read from wherever the helper happens to be started.
    if (!request.archive.starts_with("/"))
        throw InstallerFailure("Archive path must be absolute");
    std::string applications = parentDirectory(target);
    if (::access(applications.c_str(), W_OK) != 0)
        throw InstallerFailure("Installation requires a writable application directory");
    requireSwappableLayout(target);

    // The archive's digest only reads it; it runs beside the checks before it, and its verdict
    // counts once they have passed.
    ConcurrentStep archiveCheck(
        [&] { verifyArchive(request.archive, request.size, request.sha256); });
    validateApp(target, request, request.installedSequence);
    trust().validate(helperPath(), request.teamId);

    std::optional<ProcessIdentity> host = processIdentity(request.hostPid);
    std::optional<std::string> hostPath = processPath(request.hostPid);
    if (!host || !hostPath || !hostPath->starts_with(target + "/"))
        throw InstallerFailure("Host process does not belong to the installed application");

    archiveCheck.join();
    if (!isUuidText(request.transactionId))
        throw InstallerFailure("Invalid transaction identifier");

    // An install that holds the application may swap in a release under this transaction's feet;
    // one that starts later finds the target changed and refuses.
    { HeldLock installing(destinationLock(target, request.appId)); }

    // Exclusive creation is what keeps two prepares of one transaction apart: the loser fails
    // here and touches nothing of the winner's.
    std::string directory =
        checkedPath(transactionDirectoryPath(target, request.appId, request.transactionId));
    if (::mkdir(directory.c_str(), 0700) != 0)
        throw platformFailure("Cannot create transaction directory", directory);
    // Held until the record is written: until then discard takes the directory for the remains
    // of a prepare that died, and must not take it from one that still runs. Declared before the
    // cleanup, so that it is still held while the cleanup removes the directory.
    Support::UniqueFd owner;
    std::string mountPoint = directory + "/" + std::string(kMountDirectoryName);
    StagingCleanup cleanup(tools(), directory, mountPoint);
    owner = Support::UniqueFd(
        ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!owner || ::flock(owner.get(), LOCK_EX | LOCK_NB) != 0)
        throw platformFailure("Cannot lock transaction directory", directory);

    if (::mkdir(mountPoint.c_str(), 0777) != 0)
        throw platformFailure("Cannot create mount point", mountPoint);
    // A failed attach has mounted nothing, so nothing is detached after it.
    SystemCommand::run(tools().hdiutil,
                       {"attach", "-readonly", "-nobrowse", "-noautoopen", "-mountpoint",
                        mountPoint, request.archive},
                       kAttachTimeout);
    cleanup.attached(true);

    std::string imageApp = canonicalDirectory(onlyApplicationIn(mountPoint));
    if (!imageApp.starts_with(mountPoint + "/"))
        throw InstallerFailure("Application escaped mounted image");
    {
        // The system assessment reads the image in its own process, beside our own check of it;
        // its verdict counts once ours has passed. Both read the same files, so the second
        // reader of each mostly finds it in the page cache.
        ConcurrentStep assessment([&] { trust().assess(imageApp); });
        validateApp(imageApp, request, request.releaseSequence);
        assessment.join();
    }

    std::string staged = directory + "/" + std::string(kStagedAppName);
    requireRoomFor(imageApp, directory);
    SystemCommand::run(tools().ditto, {imageApp, staged}, kCopyTimeout);
    // The record makes the transaction installable, so the staged release must be on the disk
    // before it: a power loss after the swap must never find a torn bundle at the target. Its
    // write-back starts now, beside the check of the copy and the detach; every entry's fsync
    // still comes before the record.
    ConcurrentStep writeBack([&] { writeBackFileSystem(staged); });
    validateApp(staged, request, request.releaseSequence);

    // On a failed detach the cleanup tries once more, then removes the directory.
    SystemCommand::run(tools().hdiutil, {"detach", mountPoint}, kDetachTimeout);
    cleanup.attached(false);
    if (::rmdir(mountPoint.c_str()) != 0)
        throw platformFailure("Cannot remove mount point", mountPoint);

    writeBack.join();
    syncTree(staged);
    if (!Support::syncDirectory(directory))
        throw platformFailure("Cannot synchronize", directory);
    InstallRecord record{request, request.transactionId, host->seconds, host->microseconds};
    durableWrite(encodeRecordText(record), directory + "/" + std::string(kRecordFileName));
    // The transaction directory's own entry, so that the path printed survives a power loss.
    if (!Support::syncDirectory(applications))
        throw platformFailure("Cannot synchronize", applications);
    cleanup.done();
    return directory;
}

} // namespace InstallerCore
