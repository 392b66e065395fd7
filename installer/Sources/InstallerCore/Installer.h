// The installer: its commands and the checks they share.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The longest install waits for the host to exit once it may see "accepted", in seconds: what
// the helper waits, and the most an installer may be built to wait.
inline constexpr double kHostExitTimeout = 120;

// Called by install at named checkpoints; a failure it throws stops install there.
using CheckpointObserver = std::function<void(const std::string& checkpoint)>;
inline void ignoreCheckpoint(const std::string&) {}

// What an installer is built from, each part named where it is built:
// `Installer({.trust = std::make_shared<DeveloperIDTrust>()})`. The trust has no default; the
// others default to the system's own tools, runner and identity reader, no checkpoint observer
// and the longest wait for the host.
struct InstallerServices {
    std::shared_ptr<const CodeTrust> trust;
    SystemTools tools = SystemTools::production();
    ToolRunner runTool = runSystemCommand;
    IdentityReader processIdentity = readProcessIdentity;
    CheckpointObserver observe = ignoreCheckpoint;
    // How long install waits for the host to exit: (0, kHostExitTimeout] seconds.
    double exitTimeout = kHostExitTimeout;
};

// The installer: the services it was built with and nothing else. Every operation reads what it
// needs from the file system. Paths are text.
class Installer {
public:
    // Services that are not all set, or an exit timeout outside its range, are a programming
    // error and abort.
    explicit Installer(InstallerServices services);

    const CodeTrust& trust() const { return *m_services.trust; }
    double exitTimeout() const { return m_services.exitTimeout; }
    const CheckpointObserver& observe() const { return m_services.observe; }
    const SystemTools& tools() const { return m_services.tools; }
    // Runs one of the tools with the installer's runner.
    void runTool(const std::string& tool, const std::vector<std::string>& arguments,
                 double timeout) const {
        m_services.runTool(tool, arguments, timeout);
    }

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

    InstallerServices m_services;
};

} // namespace InstallerCore
