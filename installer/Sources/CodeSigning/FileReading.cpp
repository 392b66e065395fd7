#include "FileReading.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FileIo.h"
#include "UniqueFd.h"

namespace CodeSigning {

// Small enough to stay in the CPU cache between the kernel's copy into it and the hash reading
// it back; a megabyte buffer measured a third slower on a warm page cache.
static constexpr std::size_t hashBufferBytes = 64 << 10;

static std::optional<std::string> readOpenedFile(int fd, std::size_t maxBytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return std::nullopt;
    std::optional<std::string> text = Support::readAll(fd, maxBytes);
    if (!text || text->size() != static_cast<std::size_t>(st.st_size))
        return std::nullopt; // error, or the file changed size under us
    return text;
}

std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes) {
    Support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    return readOpenedFile(fd.get(), maxBytes);
}

std::optional<std::string> readSmallFileAt(int dirFd, const char* name, std::size_t maxBytes) {
    Support::UniqueFd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return std::nullopt;
    return readOpenedFile(fd.get(), maxBytes);
}

std::optional<StreamDigest> hashStream(int fd, std::optional<std::uint64_t> limit) {
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); // only a hint
    thread_local std::vector<std::uint8_t> buffer(hashBufferBytes);
    Support::Sha256 hasher;
    StreamDigest out;
    for (;;) {
        std::size_t want = buffer.size();
        if (limit) {
            std::uint64_t left = *limit - out.size;
            if (left == 0)
                break;
            if (left < want)
                want = static_cast<std::size_t>(left);
        }
        ssize_t n = Support::retryInterrupted([&] { return ::read(fd, buffer.data(), want); });
        if (n < 0)
            return std::nullopt;
        if (n == 0) {
            if (limit)
                return std::nullopt;
            break;
        }
        hasher.update(buffer.data(), static_cast<std::size_t>(n));
        out.size += static_cast<std::uint64_t>(n);
    }
    out.digest = hasher.finish();
    return out;
}

} // namespace CodeSigning
