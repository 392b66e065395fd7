/*
 * Derives, by string work alone, where a transaction keeps its directory and its lock file. Both
 * names land in the target's parent directory, next to the target; the lock name leaves out the
 * transaction id, so every transaction of one application shares it.
 */
#include "TransactionLayout.h"

namespace InstallerCore {

std::string parentDirectory(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // The root is its own parent: "/Sample.app" gives "/", not an empty string.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string transactionDirectoryName(const std::string& appId, const std::string& transactionId) {
    return ".swivane-" + appId + "-" + transactionId;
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
