#include "Installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "BoundedRead.h"
#include "PlatformErrors.h"
#include "ReleaseSequence.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

std::string currentDirectory() {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd)
        throw platformFailure("Cannot read", "the current directory");
    return cwd.get();
}

// Absolute, without "." and ".." components, without repeated or trailing separators. ".." is
// removed by text, as path standardisation does; the caller checks the result on disk.
std::string standardizedPath(const std::string& path) {
    std::string absolute =
        !path.empty() && path.front() == '/' ? path : currentDirectory() + "/" + path;
    std::vector<std::string_view> parts;
    std::string_view rest(absolute);
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty())
        return "/";
    std::string result;
    for (std::string_view part : parts) {
        result += '/';
        result += part;
    }
    return result;
}

std::string resolvedPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved)
        throw platformFailure("Cannot resolve", path);
    return resolved.get();
}

// Reads `path` whole when it holds at most `limit` bytes; none when it holds more.
std::optional<std::string> readFileUpTo(const std::string& path, std::size_t limit) {
    // O_NONBLOCK keeps a FIFO planted in a bundle from stalling the helper at open.
    Support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        throw platformFailure("Cannot read", path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        throw platformFailure("Cannot read", path);
    if (S_ISDIR(info.st_mode))
        throw platformFailure("Cannot read", path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw platformFailure("Cannot read", path, EINVAL);
    std::string bytes = readUpTo(fd.get(), path, limit);
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

} // namespace

std::string Installer::canonicalDirectory(const std::string& path) const {
    checkedPath(path);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        throw platformFailure("Cannot read", path);
    if (!S_ISDIR(info.st_mode))
        throw InstallerFailure("Expected a real directory");
    std::string standardized = standardizedPath(path);
    if (resolvedPath(standardized) != standardized)
        throw InstallerFailure("Symlink in directory path");
    // ".." is taken away by text, so "a/link/.." named the link target's parent, not "a": the
    // standardised path must still name the same directory.
    struct stat standardizedInfo {};
    if (::lstat(standardized.c_str(), &standardizedInfo) != 0)
        throw platformFailure("Cannot read", standardized);
    if (standardizedInfo.st_dev != info.st_dev || standardizedInfo.st_ino != info.st_ino)
        throw InstallerFailure("Symlink in directory path");
    return standardized;
}

PropertyList Installer::appInfo(const std::string& app) const {
    std::string path = checkedPath(app) + "/" + kInfoPlistPath;
    auto bytes = readFileUpTo(path, kMaxInfoPlistSize);
    if (!bytes)
        throw InstallerFailure("Invalid app metadata");
    PropertyList info =
        PropertyList::parse({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
    if (!info.isDictionary())
        throw InstallerFailure("Invalid app metadata");
    return info;
}

// The release sequence in a bundle's metadata.
static std::int64_t sequenceIn(const PropertyList& info) {
    auto text = info.text("SwivaneRelease");
    auto sequence = text ? parseReleaseSequence(*text) : std::nullopt;
    if (!sequence || *sequence < 0)
        throw InstallerFailure("Application must embed SwivaneRelease as a decimal string");
    return *sequence;
}

std::int64_t Installer::embeddedSequence(const std::string& app) const {
    return sequenceIn(appInfo(app));
}

void Installer::validateApp(const std::string& app, const InstallRequest& request,
                            std::int64_t sequence) const {
    (void)canonicalDirectory(app); // only its checks matter here
    // One read of the metadata serves every check, so they all judge the same file.
    PropertyList info = appInfo(app);
    const InstallerFailure mismatch(
        "Application identity, release or update policy does not match");
    if (info.text("CFBundleIdentifier") != request.appId)
        throw mismatch;
    if (sequenceIn(info) != sequence)
        throw mismatch;
    if (info.contains("NSUpdateSecurityPolicy"))
        throw mismatch;
    trust().validate(app, request.teamId);
}

} // namespace InstallerCore
