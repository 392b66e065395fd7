// A file that replaces its destination whole or not at all.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <system_error>

#include "UniqueFd.h"

namespace Support {

// Raised by AtomicFile::commit when the new name is in place but its directory could not be
// forced to stable storage.
class DirectorySyncError : public std::system_error {
public:
    using std::system_error::system_error;
};

// A file that replaces `destination` whole or not at all. It is written as a hidden temporary
// file in the destination's directory (close-on-exec), and commit() makes its content durable,
// renames it over the destination and makes the directory durable. Until then the destination
// is untouched, and destroying the object removes the temporary file. Move-only. Failures are
// std::system_error naming the step and the path.
class AtomicFile {
public:
    // `mode` becomes the file's permission bits (the umask does not apply).
    explicit AtomicFile(std::string destination, mode_t mode = 0600);
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    int fd() const { return m_fd.get(); }
    const std::string& temporaryPath() const { return m_temporary; }
    const std::string& destination() const { return m_destination; }

    void write(const void* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

    // fsync, rename over the destination, fsync of the directory. After a DirectorySyncError
    // the destination holds the new content.
    void commit();

private:
    void discard() noexcept;

    std::string m_destination;
    std::string m_temporary;
    UniqueFd m_fd;
};

} // namespace Support
