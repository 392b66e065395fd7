// Names and paths of a transaction's files beside the installed application.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace InstallerCore {

// Names inside a transaction directory.
inline constexpr std::string_view kRecordFileName = "record.json";
inline constexpr std::string_view kMountDirectoryName = "mount";
inline constexpr std::string_view kStagedAppName = "next.app";
inline constexpr std::string_view kAcceptedFileName = "accepted";
inline constexpr std::string_view kPhaseFileName = "phase";
// How the relaunched application ended when it ended at once; empty while nothing is known.
inline constexpr std::string_view kRelaunchNoteFileName = "relaunch";

// Values written to "phase", in order.
inline constexpr std::string_view kPhaseReplacing = "replacing";
inline constexpr std::string_view kPhaseInstalled = "installed";
inline constexpr std::string_view kPhaseRelaunchRequested = "relaunch-requested";

// The two status words.
inline constexpr std::string_view kStatusInstalled = "installed";
inline constexpr std::string_view kStatusOriginalRetained = "original-retained";

// The directory that contains `path` (text before the last "/"; "/" for a top-level entry).
std::string parentDirectory(const std::string& path);

// ".swivane-<appId>-<transactionId>"; identifiers are used verbatim.
std::string transactionDirectoryName(const std::string& appId, const std::string& transactionId);
// The appId in the last component of `path` when it has the form of a transaction directory's
// name (a valid appId and a UUID); none otherwise.
std::optional<std::string> appIdOfTransactionDirectory(const std::string& path);
// ".swivane-<appId>.lock"
std::string lockFileName(const std::string& appId);

// Full paths beside the installed application `target`.
std::string transactionDirectoryPath(const std::string& target, const std::string& appId,
                                     const std::string& transactionId);
std::string lockFilePath(const std::string& target, const std::string& appId);

} // namespace InstallerCore
