// The installer: its commands and the checks they share.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CodeTrust.h"
#include "InstallRecords.h"
#include "InstallerFailure.h"
#include "PropertyList.h"
#include "SystemServices.h"

namespace InstallerCore {

using Support::PropertyList;

// Metadata file of an application bundle and the largest one accepted.
inline constexpr const char* kInfoPlistPath = "Contents/Info.plist";
inline constexpr std::size_t kMaxInfoPlistSize = 262144;
// Archives are hashed in chunks of this size, so memory does not grow with the archive.
inline constexpr std::size_t kArchiveChunkSize = 65536;

// The installer: four injected dependencies and the table of system tools. It holds no other
// state; every operation reads what it needs from the file system. Paths are text.
class Installer {
public:
    // Called by install at named checkpoints; a failure it throws stops install there.
    using Observe = std::function<void(const std::string& checkpoint)>;
    // Reads a process's start time: none once it is gone, a std::system_error when that cannot
    // be told.
    using Identity = std::function<std::optional<ProcessIdentity>(std::int32_t pid)>;

    // `exitTimeout` must lie in (0, 120] seconds; anything else is a programming error and aborts.
    Installer(std::shared_ptr<const CodeTrust> trust, double exitTimeout, Observe observe,
              Identity identity, SystemTools tools = SystemTools::production());

    const CodeTrust& trust() const { return *m_trust; }
    double exitTimeout() const { return m_exitTimeout; }
    const Observe& observe() const { return m_observe; }
    const SystemTools& tools() const { return m_tools; }

    // Commands. prepare returns the transaction directory; status one of the two status words.
    std::string prepare(const std::string& requestFile) const;
    void install(const std::string& directory) const;
    std::string status(const std::string& directory) const;
    void discard(const std::string& directory) const;
    void confirm(const std::string& directory) const;

    // Transactions.
    void validateDirectory(const std::string& directory, const InstallRecord& record) const;
    // An open descriptor holding the exclusive lock; the caller unlocks and closes it.
    std::int32_t destinationLock(const std::string& target, const std::string& appId) const;
    void atomicSwap(const std::string& first, const std::string& second) const;
    // `handedOff`: whether this transaction's "accepted" exists.
    std::string replacementStatus(const InstallRecord& record, bool handedOff) const;

    // Shared checks of paths, bundles and archives.
    std::string canonicalDirectory(const std::string& path) const;
    PropertyList appInfo(const std::string& app) const;
    std::int64_t embeddedSequence(const std::string& app) const;
    void validateApp(const std::string& app, const InstallRequest& request,
                     std::int64_t sequence) const;
    void verifyArchive(const std::string& archive, std::int64_t size,
                       const std::string& digest) const;
    // Fails when the file system of `directory` has less room than the bundle `app` takes once
    // copied there (its unpacked size, not the image's).
    void requireRoomFor(const std::string& app, const std::string& directory) const;

    // Starts the application at the request's target with the opener, and watches it for a few
    // seconds from a process of its own: an application that ends in that time, while the
    // transaction is not yet ended, is noted in the transaction. Returns once the opener has
    // succeeded; fails as the opener does.
    void relaunch(const std::string& directory, const InstallRequest& request) const;
    // What the transaction at `directory` noted about its relaunched application, as one
    // sentence; none when it noted nothing.
    std::optional<std::string> relaunchNote(const std::string& directory) const;

    // Processes.
    std::optional<ProcessIdentity> processIdentity(std::int32_t pid) const;
    std::optional<std::string> processPath(std::int32_t pid) const;
    // The helper's own executable (see currentExecutablePath).
    std::string helperPath() const;

private:
    bool endUnrecordedTransaction(const std::string& directory, bool onlyLeftovers) const;
    // Whether the host has exited by `deadline`, polling its identity.
    bool hostExitsBy(std::int32_t pid, const ProcessIdentity& recorded,
                     std::chrono::steady_clock::time_point deadline) const;
    void validateBoth(const std::string& target, const std::string& staged,
                      const InstallRequest& request) const;

    std::shared_ptr<const CodeTrust> m_trust;
    double m_exitTimeout;
    Observe m_observe;
    Identity m_identity;
    SystemTools m_tools;
};

} // namespace InstallerCore
