#include "PhaseFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileIo.h"
#include "InstallerFailure.h"
#include "PlatformErrors.h"
#include "TransactionLayout.h"

namespace InstallerCore {

namespace {

// One block holds every phase value; file systems allocate at least that much.
constexpr off_t kReservedBytes = 4096;

} // namespace

PhaseFile::PhaseFile(std::string path) : m_path(std::move(path)) {
    // O_NOFOLLOW: a link planted at the name must not make install write elsewhere.
    m_fd = Support::UniqueFd(
        ::open(checkedPath(m_path).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat info {};
    if (!m_fd || ::fstat(m_fd.get(), &info) != 0)
        throw platformFailure("Cannot write", m_path);
    if (!S_ISREG(info.st_mode))
        throw platformFailure("Cannot write", m_path, EINVAL);
    if (::ftruncate(m_fd.get(), 0) != 0)
        throw platformFailure("Cannot write", m_path);
    // Allocated beyond the end, so the file still reads as empty. Where the file system cannot
    // reserve space this way, the writes take their chance as any write does.
    if (::fallocate(m_fd.get(), FALLOC_FL_KEEP_SIZE, 0, kReservedBytes) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        throw platformFailure("Cannot write", m_path);
    if (::fsync(m_fd.get()) != 0)
        throw platformFailure("Cannot write", m_path);
    if (!Support::syncDirectory(parentDirectory(m_path)))
        throw InstallerFailure("Cannot synchronize transaction directory");
}

void PhaseFile::write(std::string_view value) {
    // A shorter value leaves the reserved block in place: only what lies wholly past the end is
    // freed by the truncation.
    if (::lseek(m_fd.get(), 0, SEEK_SET) != 0 || !Support::writeAll(m_fd.get(), value) ||
        ::ftruncate(m_fd.get(), static_cast<off_t>(value.size())) != 0 || ::fsync(m_fd.get()) != 0)
        throw platformFailure("Cannot write", m_path);
}

} // namespace InstallerCore
