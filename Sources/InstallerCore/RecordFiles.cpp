#include "RecordFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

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

namespace {

// A temporary file beside its destination: removed by the destructor unless committed.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& destination) {
        std::string directory = parentDirectory(destination);
        std::string name = destination.substr(destination.find_last_of('/') + 1);
        m_path = (directory == "/" ? "/" : directory + "/") + "." + name + ".XXXXXX";
        m_fd.reset(::mkostemp(m_path.data(), O_CLOEXEC));
        if (!m_fd)
            throw platformFailure("Cannot create temporary file for", destination);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!m_committed)
            (void)::unlink(m_path.c_str()); // nothing more to do if cleanup fails
    }

    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }

    void commit(const std::string& destination) {
        if (::rename(m_path.c_str(), destination.c_str()) != 0)
            throw platformFailure("Cannot replace", destination);
        m_committed = true;
    }

private:
    std::string m_path;
    Support::UniqueFd m_fd;
    bool m_committed{false};
};

void writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw platformFailure("Cannot write", path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

} // namespace

void durableWrite(std::string_view bytes, const std::string& destination) {
    TemporaryFile temporary(checkedPath(destination));
    writeAll(temporary.fd(), bytes, temporary.path());
    // Content reaches the disk before the rename makes it visible, so a crash never leaves a
    // complete-looking name with missing content.
    if (::fsync(temporary.fd()) != 0)
        throw platformFailure("Cannot synchronize", temporary.path());
    temporary.commit(destination);

    Support::UniqueFd directory(
        ::open(parentDirectory(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory || ::fsync(directory.get()) != 0)
        throw InstallerFailure("Cannot synchronize transaction directory");
}

} // namespace InstallerCore
