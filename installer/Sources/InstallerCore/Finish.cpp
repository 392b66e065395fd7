#include "Installer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "DestinationLock.h"
#include "FileIo.h"
#include "ImageDetach.h"
#include "PlatformErrors.h"
#include "RecordFiles.h"
#include "RemoveTree.h"
#include "TransactionLayout.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

// Whether the directory holds nothing but what a removal cut short leaves last: the hand-off
// file, which must outlive the record so that the record is never seen without it.
bool isRemovalLeftover(const std::string& path) {
    Support::UniqueFd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::optional<std::vector<std::string>> names;
    if (directory)
        names = Support::entryNames(directory.get());
    if (!names)
        throw platformFailure("Cannot read", path);
    return names->empty() || *names == std::vector<std::string>{std::string(kAcceptedFileName)};
}

// Ends a transaction: the record goes last but for the hand-off file, so that a removal cut short
// leaves a directory that its command, run again, still recognises and finishes.
void removeTransaction(const std::string& directory) {
    removeTree(directory, {kRecordFileName, kAcceptedFileName});
}

} // namespace

// A transaction that never handed off never installed anything: the new release at the target
// then came from another transaction of the same release, and this one holds only its staged
// copy.
std::string Installer::replacementStatus(const InstallRecord& record, bool handedOff) const {
    const InstallRequest& request = record.request;
    std::int64_t sequence = embeddedSequence(request.target);
    std::string result;
    if (sequence == request.releaseSequence)
        result = handedOff ? kStatusInstalled : kStatusOriginalRetained;
    else if (sequence == request.installedSequence)
        result = kStatusOriginalRetained;
    else
        throw InstallerFailure(
            "Unexpected application identity; preserve transaction files for recovery");
    validateApp(request.target, request, sequence);
    return result;
}

// A transaction directory without its record was left by a prepare that never finished (its
// image may still be attached) or by a removal cut short after all but the hand-off file.
// Nothing in it can be installed. Ending it detaches what is attached and removes the rest;
// with `onlyLeftovers`, only what a cut-short removal leaves is taken away.
bool Installer::endUnrecordedTransaction(const std::string& path, bool onlyLeftovers) const {
    std::string directory = canonicalDirectory(path);
    std::string record = directory + "/" + std::string(kRecordFileName);
    std::optional<std::string> appId = appIdOfTransactionDirectory(directory);
    if (Support::pathExists(record) || !appId)
        return false;
    HeldLock lock(destinationLock(directory, *appId));
    // A prepare still at work holds its directory locked until its record is written.
    Support::UniqueFd owner(
        ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!owner)
        throw platformFailure("Cannot read", directory);
    if (::flock(owner.get(), LOCK_EX | LOCK_NB) != 0)
        throw InstallerFailure("Another installer owns this application");
    if (Support::pathExists(record) || (onlyLeftovers && !isRemovalLeftover(directory)))
        return false;
    std::string mountPoint = directory + "/" + std::string(kMountDirectoryName);
    // It may hold nothing: whether it still does, the removal finds out and reports.
    if (Support::pathExists(mountPoint))
        detachIgnoringOutcome(tools(), mountPoint);
    removeTree(directory, {});
    return true;
}

namespace {

// What status, confirm and discard see of a transaction under the lock.
struct Transaction {
    std::string directory;
    bool handedOff;
    std::function<std::string()> status;
};

// The beginning status, confirm and discard share: the checked directory and record, and then
// `finish` with the lock held, which asks for the status when it needs it.
void underLock(const Installer& installer, const std::string& path,
               const std::function<void(const Transaction&)>& finish) {
    std::string directory = installer.canonicalDirectory(path);
    InstallRecord record = read<InstallRecord>(directory + "/" + std::string(kRecordFileName));
    installer.trust().validateScope(record.request);
    installer.validateDirectory(directory, record);
    HeldLock lock(installer.destinationLock(record.request.target, record.request.appId));
    bool handedOff = Support::pathExists(directory + "/" + std::string(kAcceptedFileName));
    finish({directory, handedOff, [&] {
                return installer.replacementStatus(record, handedOff);
            }});
}

} // namespace

std::string Installer::status(const std::string& path) const {
    std::string result;
    underLock(*this, path, [&](const Transaction& transaction) { result = transaction.status(); });
    return result;
}

void Installer::discard(const std::string& path) const {
    if (endUnrecordedTransaction(path, /*onlyLeftovers=*/false))
        return;
    underLock(*this, path, [](const Transaction& transaction) {
        // Without a hand-off nothing was exchanged, so whatever now stands at the target, the
        // staged copy is all there is to lose.
        if (transaction.handedOff && transaction.status() != kStatusOriginalRetained)
            throw InstallerFailure("Installed transactions retain the old app for recovery");
        removeTransaction(transaction.directory);
    });
}

void Installer::confirm(const std::string& path) const {
    if (endUnrecordedTransaction(path, /*onlyLeftovers=*/true))
        return;
    underLock(*this, path, [](const Transaction& transaction) {
        if (transaction.status() != kStatusInstalled)
            throw InstallerFailure("New release is not installed");
        removeTransaction(transaction.directory);
    });
}

} // namespace InstallerCore
