// Shared pieces of the installer core tests: files, a recording code trust and requests.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CodeTrust.h"
#include "Files.h"
#include "Installer.h"
#include "TemporaryDirectory.h"

namespace InstallerTesting {

// A fresh directory under the system's temporary directory, removed with its contents.
struct TemporaryDirectory : TestSupport::TemporaryDirectory {
    TemporaryDirectory() : TestSupport::TemporaryDirectory("installer-test") {}
};

// Writes the file and gives it `mode`.
void writeFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);
using TestSupport::readFile;
void makeDirectories(const std::string& path);

// A code trust that records every call and accepts unless told to fail. The installer runs some
// checks on threads of their own, so calls are recorded under a lock, in the order they came.
class RecordingTrust final : public InstallerCore::CodeTrust {
public:
    void validateScope(const InstallerCore::InstallRequest& request) const override;
    void validate(const std::string& path, const std::string& teamId) const override;
    void assess(const std::string& path) const override;

    mutable std::mutex mutex;
    mutable std::vector<std::string> calls; // "validate <path> <team>" and the like
    std::string failValidateWith;           // non-empty: validate throws this message
};

InstallerCore::Installer makeInstaller(std::shared_ptr<RecordingTrust> trust,
                                       InstallerCore::SystemTools tools = {});

// A request that decodes, with every key of the right type.
nlohmann::json sampleRequestJson();

enum class PlistFormat { xml, binary };

// Writes `<app>/Contents/Info.plist` as a property list: JSON strings become text, whole
// numbers integers, objects empty dictionaries.
void writeInfoPlist(const std::string& app, const nlohmann::json& entries,
                    PlistFormat format = PlistFormat::xml);

// The message of the InstallerFailure that `action` throws; fails the test if it throws none.
template <typename Action>
std::string failureOf(Action&& action) {
    try {
        action();
    } catch (const InstallerCore::InstallerFailure& failure) {
        return failure.description();
    }
    return "<no InstallerFailure>";
}

} // namespace InstallerTesting
