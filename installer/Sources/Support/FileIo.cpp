/*
 * Descriptor helpers that hide short transfers and interrupted calls from their callers. The two
 * exact-size readers share one loop, and the whole-file reader is built on the sequential one.
 * Failures come back as -1, false or an empty optional, mostly with errno left for the caller to
 * report.
 */
#include "FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "UniqueFd.h"

namespace Support {

namespace {

// Repeats `step(buffer, count, done)` until `size` bytes have arrived or it reports the end.
template <typename Step>
ssize_t fill(void* buffer, std::size_t size, Step step) {
    // A result below size means the end was reached, not an error. An error returns -1 even when
    // earlier steps delivered bytes, so the buffer's content is then of no use.
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t count = retryInterrupted([&] { return step(bytes + done, size - done, done); });
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        done += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

ssize_t readFull(int fd, void* buffer, std::size_t size) {
    return fill(buffer, size, [fd](char* into, std::size_t count, std::size_t) {
        return ::read(fd, into, count);
    });
}

ssize_t readFullAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    // Each step adds the bytes already read to the offset: with offset 4096 and 1000 bytes done,
    // the next pread starts at 5096. The descriptor's own position stays put.
    return fill(buffer, size, [fd, offset](char* into, std::size_t count, std::size_t done) {
        return ::pread(fd, into, count, static_cast<off_t>(offset + done));
    });
}

std::optional<std::string> readAll(int fd, std::size_t limit) {
    // Grows in steps, so that a small file costs a small buffer whatever the limit.
    constexpr std::size_t kStep = 16384;
    // One byte beyond the limit is read so that callers can detect excess: with limit 100, a
    // longer file returns 101 bytes. SIZE_MAX is kept as it is, since adding 1 would wrap to 0.
    const std::size_t most = limit == SIZE_MAX ? limit : limit + 1;
    std::string bytes;
    for (;;) {
        std::size_t want = std::min(kStep, most - bytes.size());
        std::size_t old = bytes.size();
        bytes.resize(old + want);
        ssize_t count = readFull(fd, bytes.data() + old, want);
        if (count < 0)
            return std::nullopt;
        bytes.resize(old + static_cast<std::size_t>(count));
        // A short count means end of file. A file of exactly 16384 bytes fills the first step and
        // needs a second, empty one to end.
        if (static_cast<std::size_t>(count) < want || bytes.size() > limit)
            return bytes;
    }
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // write may accept only part of the data, so the loop continues from the first unwritten
        // byte. After a failure, part of it may already be written.
        ssize_t count = retryInterrupted([&] { return ::write(fd, bytes, size); });
        if (count < 0)
            return false;
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

std::optional<std::vector<std::string>> entryNames(int directory) {
    // A descriptor of its own: a duplicate would share the position with `directory`.
    int own = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return std::nullopt;
    // On success the stream owns the descriptor and closedir closes it; only a failed fdopendir
    // leaves it to be closed by hand.
    DIR* listing = ::fdopendir(own);
    if (!listing) {
        ::close(own);
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on error, so errno is zeroed before each call to
    // tell them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    int error = errno;
    ::closedir(listing);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    return names;
}

int aboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    // Picks the lowest free descriptor from 3 up. The old one is closed even if this fails, so the
    // caller owns only the returned value.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int error = errno;
    (void)::close(fd);
    errno = error;
    return moved;
}

bool pathExists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

bool syncDirectory(const std::string& path) {
    UniqueFd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory && ::fsync(directory.get()) == 0;
}

} // namespace Support
