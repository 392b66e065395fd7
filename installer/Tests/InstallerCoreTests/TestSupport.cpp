/*
 * Implements the helpers the installer tests share: files with an exact mode, a trust double, a
 * ready Installer, a valid request and Info.plist files built with libplist. RecordingTrust
 * appends one line of text per call to a shared list under its mutex, so checks arriving from
 * several threads do not corrupt it.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include <plist/plist.h>

namespace InstallerTesting {

// The mode is set after the bytes are written, so it is exact whatever the umask, and a read-only
// mode does not get in the way of the write.
void writeFile(const std::string& path, const std::string& bytes, unsigned mode) {
    TestSupport::writeFile(path, bytes);
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

void makeDirectories(const std::string& path) {
    std::filesystem::create_directories(path);
}

void RecordingTrust::validateScope(const InstallerCore::InstallRequest& request) const {
    std::lock_guard lock(mutex);
    calls.push_back("validateScope " + request.teamId);
}

void RecordingTrust::validate(const std::string& path, const std::string& teamId) const {
    std::lock_guard lock(mutex);
    // Recorded before the throw, so a refused validation appears in the list too.
    calls.push_back("validate " + path + " " + teamId);
    if (!failValidateWith.empty())
        throw InstallerCore::InstallerFailure(failValidateWith);
}

void RecordingTrust::assess(const std::string& path) const {
    std::lock_guard lock(mutex);
    calls.push_back("assess " + path);
}

// The trust is moved in, so a caller that wants to read its calls keeps a shared_ptr of its own.
// Process identities come from the running system, not from a double.
InstallerCore::Installer makeInstaller(std::shared_ptr<RecordingTrust> trust,
                                       InstallerCore::SystemTools tools) {
    return InstallerCore::Installer(
        std::move(trust), 5.0, [](const std::string&) {},
        [](std::int32_t pid) { return InstallerCore::SystemProcessIdentity::read(pid); },
        std::move(tools));
}

nlohmann::json sampleRequestJson() {
    // The library turns this list into an object only because every entry is a pair starting with
    // a string; one entry of another shape would make it an array.
    return {
        {"transactionId", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
        {"target", "/Applications/Brimlock.app"},
        {"archive", "/tmp/Brimlock.dmg"},
        {"size", 1048576},
        {"sha256", std::string(64, 'a')},
        {"appId", "orvel.brimlock"},
        {"teamId", "ABCDE12345"},
        {"installedSequence", 41},
        {"releaseSequence", 42},
        {"hostPid", 4242},
    };
}

void writeInfoPlist(const std::string& app, const nlohmann::json& entries, PlistFormat format) {
    makeDirectories(app + "/Contents");
    plist_t dict = plist_new_dict();
    // Entries of other types, such as booleans, fractions and null, are skipped without an error.
    // Whole numbers are stored as unsigned, so pass none below zero.
    for (const auto& [key, value] : entries.items()) {
        if (value.is_string())
            plist_dict_set_item(dict, key.c_str(),
                                plist_new_string(value.get<std::string>().c_str()));
        else if (value.is_number_integer())
            plist_dict_set_item(dict, key.c_str(), plist_new_uint(value.get<std::uint64_t>()));
        else if (value.is_object())
            plist_dict_set_item(dict, key.c_str(), plist_new_dict());
    }
    char* bytes = nullptr;
    std::uint32_t length = 0;
    std::string text;
    if (format == PlistFormat::binary) {
        plist_to_bin(dict, &bytes, &length);
        // A binary list may contain zero bytes, so the length must be given.
        text.assign(bytes, length);
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml(dict, &bytes, &length);
        text.assign(bytes, length);
        plist_to_xml_free(bytes);
    }
    // The dictionary owns the items set in it, so this frees them as well.
    plist_free(dict);
    writeFile(app + "/Contents/Info.plist", text);
}

} // namespace InstallerTesting
