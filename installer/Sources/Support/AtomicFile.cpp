/*
 * Writes new content to a temporary file beside the destination and renames it into place on
 * commit. A non-empty m_temporary means that this object still owes the removal of that file: the
 * constructor sets it, moving hands it over, and commit and discard clear it. Callers write any
 * number of times and then commit once; destruction without a commit goes through discard.
 */
#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "FileIo.h"

namespace Support {

namespace {

std::string directoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The default argument reads errno at the call, so a caller that cleans up first has to save the
// value and pass it.
std::system_error failure(const std::string& what, const std::string& path, int error = errno) {
    return std::system_error(error, std::generic_category(), what + " " + path);
}

} // namespace

AtomicFile::AtomicFile(std::string destination, mode_t mode)
    : m_destination(std::move(destination)) {
    std::string directory = directoryOf(m_destination);
    // Without a slash, npos + 1 wraps to 0 and the whole string is the name. "/etc/app.conf" gives
    // the template "/etc/.app.conf.XXXXXX"; sharing the directory matters because rename cannot
    // cross file systems.
    std::string name = m_destination.substr(m_destination.find_last_of('/') + 1);
    m_temporary = (directory == "/" ? "/" : directory + "/") + "." + name + ".XXXXXX";
    m_fd.reset(::mkostemp(m_temporary.data(), O_CLOEXEC));
    if (!m_fd)
        throw failure("Cannot create temporary file for", m_destination);
    // mkostemp creates 0600; fchmod sets the bits exactly, without the umask.
    if (mode != 0600 && ::fchmod(m_fd.get(), mode) != 0) {
        // A constructor that throws gets no destructor call, so the file is removed here, with
        // errno saved before the cleanup can change it.
        int error = errno;
        discard();
        throw failure("Cannot set mode of", m_temporary, error);
    }
}

// exchange leaves the source's name surely empty, which a plain string move does not promise;
// otherwise its destructor could unlink the file now owned here.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : m_destination(std::move(other.m_destination)),
      m_temporary(std::exchange(other.m_temporary, std::string())), m_fd(std::move(other.m_fd)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        discard();
        m_destination = std::move(other.m_destination);
        m_temporary = std::exchange(other.m_temporary, std::string());
        m_fd = std::move(other.m_fd);
    }
    return *this;
}

AtomicFile::~AtomicFile() {
    discard();
}

void AtomicFile::discard() noexcept {
    if (!m_temporary.empty())
        (void)::unlink(m_temporary.c_str()); // nothing more to do if cleanup fails
    m_temporary.clear();
    m_fd.reset();
}

void AtomicFile::write(const void* data, std::size_t size) {
    if (!writeAll(m_fd.get(), data, size))
        throw failure("Cannot write", m_temporary);
}

void AtomicFile::commit() {
    // Content reaches the disk before the rename makes it visible, so a crash never leaves a
    // complete-looking name with missing content.
    if (::fsync(m_fd.get()) != 0)
        throw failure("Cannot synchronize", m_temporary);
    // If this fails, m_temporary is still set and the destructor removes the file.
    if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0)
        throw failure("Cannot replace", m_destination);
    m_temporary.clear();
    m_fd.reset();
    std::string directory = directoryOf(m_destination);
    if (!syncDirectory(directory))
        throw DirectorySyncError(errno, std::generic_category(), "Cannot synchronize " + directory);
}

} // namespace Support
