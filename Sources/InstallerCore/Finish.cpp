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

bool isEmptyDirectory(const std::string& path) {
    Support::UniqueFd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::optional<std::vector<std::string>> names;
    if (directory)
        names = Support::entryNames(directory.get());
    if (!names)
        throw platformFailure("Cannot read", path);
    return names->empty();
}

// Ends a transaction: the record goes last, so that a removal cut short leaves a directory that
// its command, run again, still recognises and finishes.
void removeTransaction(const std::string& directory) {
    removeTree(directory, kRecordFileName);
}

} // namespace

std::string Installer::replacementStatus(const InstallRecord& record) const {
    const InstallRequest& request = record.request;
    std::int64_t sequence = embeddedSequence(request.target);
    std::string result;
    if (sequence == request.releaseSequence)
        result = kStatusInstalled;
    else if (sequence == request.installedSequence)
        result = kStatusOriginalRetained;
    else
        throw InstallerFailure(
            "Unexpected application identity; preserve transaction files for recovery");
    validateApp(request.target, request, sequence);
    return result;
}

// A transaction directory without its record was left by a prepare that never finished (its
// image may still be attached) or by a removal cut short after everything but the directory.
// Nothing in it can be installed. Ending it detaches what is attached and removes the rest;
// with `onlyWhenEmpty`, only the empty directory a cut-short removal leaves is taken away.
bool Installer::endUnrecordedTransaction(const std::string& path, bool onlyWhenEmpty) const {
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
    if (Support::pathExists(record) || (onlyWhenEmpty && !isEmptyDirectory(directory)))
        return false;
    std::string mountPoint = directory + "/" + std::string(kMountDirectoryName);
    // It may hold nothing: whether it still does, the removal finds out and reports.
    if (Support::pathExists(mountPoint))
        detachIgnoringOutcome(tools(), mountPoint);
    removeTree(directory, {});
    return true;
}

namespace {

// The beginning status, confirm and discard share: the checked directory and record, the
// status under the lock, and then `finish` with the lock still held.
void underLock(
    const Installer& installer, const std::string& path,
    const std::function<void(const std::string& directory, const std::string& status)>& finish) {
    std::string directory = installer.canonicalDirectory(path);
    InstallRecord record = read<InstallRecord>(directory + "/" + std::string(kRecordFileName));
    installer.trust().validateScope(record.request);
    installer.validateDirectory(directory, record);
    HeldLock lock(installer.destinationLock(record.request.target, record.request.appId));
    finish(directory, installer.replacementStatus(record));
}

} // namespace

std::string Installer::status(const std::string& path) const {
    std::string result;
    underLock(*this, path, [&](const std::string&, const std::string& status) { result = status; });
    return result;
}

void Installer::discard(const std::string& path) const {
    if (endUnrecordedTransaction(path, /*onlyWhenEmpty=*/false))
        return;
    underLock(*this, path, [](const std::string& directory, const std::string& status) {
        if (status != kStatusOriginalRetained)
            throw InstallerFailure("Installed transactions retain the old app for recovery");
        removeTransaction(directory);
    });
}

void Installer::confirm(const std::string& path) const {
    if (endUnrecordedTransaction(path, /*onlyWhenEmpty=*/true))
        return;
    underLock(*this, path, [](const std::string& directory, const std::string& status) {
        if (status != kStatusInstalled)
            throw InstallerFailure("New release is not installed");
        removeTransaction(directory);
    });
}

} // namespace InstallerCore
