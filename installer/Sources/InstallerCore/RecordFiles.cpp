#include "RecordFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "BoundedRead.h"
#include "InstallerFailure.h"
#include "PlatformErrors.h"
#include "TransactionLayout.h"
#include "UniqueFd.h"

namespace InstallerCore {

namespace {

[[noreturn]] void invalidRecord() {
    throw InstallerFailure("Invalid installer record");
}

std::string readRecordText(const std::string& path) {
    checkedPath(path);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        throw platformFailure("Cannot read", path);
    if (!S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > kMaxRecordFileSize)
        invalidRecord();
    // The path was checked above; O_NOFOLLOW and the checks on the open file close the window in
    // which it could be replaced by a link or another kind of file.
    Support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) {
        if (errno == ELOOP)
            invalidRecord();
        throw platformFailure("Cannot read", path);
    }
    if (::fstat(fd.get(), &info) != 0)
        throw platformFailure("Cannot read", path);
    if (!S_ISREG(info.st_mode))
        invalidRecord();
    std::string text = readUpTo(fd.get(), path, kMaxRecordFileSize);
    if (text.size() > kMaxRecordFileSize)
        invalidRecord(); // grew after the size check
    return text;
}

} // namespace

template <>
InstallRequest read<InstallRequest>(const std::string& path) {
    return decodeInstallRequest(nlohmann::json::parse(readRecordText(path)));
}

template <>
InstallRecord read<InstallRecord>(const std::string& path) {
    return decodeInstallRecord(nlohmann::json::parse(readRecordText(path)));
}

void durableWrite(std::string_view bytes, const std::string& destination) {
    Support::AtomicFile file(checkedPath(destination));
    file.write(bytes);
    try {
        file.commit();
    } catch (const Support::DirectorySyncError&) {
        throw InstallerFailure("Cannot synchronize transaction directory");
    }
}

} // namespace InstallerCore
