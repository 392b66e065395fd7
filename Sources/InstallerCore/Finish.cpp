#include "Installer.h"

#include <filesystem>
#include <functional>
#include <string>

#include "DestinationLock.h"
#include "RecordFiles.h"
#include "TransactionLayout.h"

namespace InstallerCore {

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

// Ends a transaction. remove_all never follows a symbolic link out of the directory.
void removeTransaction(const std::string& directory) {
    std::filesystem::remove_all(directory);
}

} // namespace

std::string Installer::status(const std::string& path) const {
    std::string result;
    underLock(*this, path, [&](const std::string&, const std::string& status) { result = status; });
    return result;
}

void Installer::discard(const std::string& path) const {
    underLock(*this, path, [](const std::string& directory, const std::string& status) {
        if (status != kStatusOriginalRetained)
            throw InstallerFailure("Installed transactions retain the old app for recovery");
        removeTransaction(directory);
    });
}

void Installer::confirm(const std::string& path) const {
    underLock(*this, path, [](const std::string& directory, const std::string& status) {
        if (status != kStatusInstalled)
            throw InstallerFailure("New release is not installed");
        removeTransaction(directory);
    });
}

} // namespace InstallerCore
