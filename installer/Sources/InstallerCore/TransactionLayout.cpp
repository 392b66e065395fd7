#include "TransactionLayout.h"

#include "RequestRules.h"

namespace InstallerCore {

std::string parentDirectory(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string transactionDirectoryName(const std::string& appId, const std::string& transactionId) {
    return ".swivane-" + appId + "-" + transactionId;
}

std::optional<std::string> appIdOfTransactionDirectory(const std::string& path) {
    constexpr std::string_view kPrefix = ".swivane-";
    constexpr std::size_t kUuidLength = 36;
    std::string_view name(path);
    name.remove_prefix(name.find_last_of('/') + 1);
    if (!name.starts_with(kPrefix) || name.size() < kPrefix.size() + kUuidLength + 2 ||
        name[name.size() - kUuidLength - 1] != '-' ||
        !isUuidText(name.substr(name.size() - kUuidLength)))
        return std::nullopt;
    std::string_view appId =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kUuidLength - 1);
    if (!isAppIdForm(appId))
        return std::nullopt;
    return std::string(appId);
}

std::string lockFileName(const std::string& appId) {
    return ".swivane-" + appId + ".lock";
}

static std::string childPath(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string transactionDirectoryPath(const std::string& target, const std::string& appId,
                                     const std::string& transactionId) {
    return childPath(parentDirectory(target), transactionDirectoryName(appId, transactionId));
}

std::string lockFilePath(const std::string& target, const std::string& appId) {
    return childPath(parentDirectory(target), lockFileName(appId));
}

} // namespace InstallerCore
