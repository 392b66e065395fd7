/*
 * Confirms that an archive still has the expected length and SHA-256 digest, first by its path,
 * then by hashing what one open descriptor delivers. A mismatch raises InstallerFailure; a failed
 * open or read raises a platform failure.
 */
#include "Installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "FileIo.h"
#include "PlatformErrors.h"
#include "Sha256.h"
#include "UniqueFd.h"

namespace InstallerCore {

void Installer::verifyArchive(const std::string& archive, std::int64_t size,
                              const std::string& digest) const {
    checkedPath(archive);
    struct stat info {};
    // A regular file's st_size is never negative, so passing this test also makes the unsigned
    // conversion of size below lossless.
    if (::lstat(archive.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != size)
        throw InstallerFailure("Archive length/type changed");

    // The path was a regular file a moment ago; refuse a link swapped in since.
    Support::UniqueFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        throw platformFailure("Cannot open", archive);
    (void)::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL); // only a hint

    Support::Sha256 hasher;
    std::vector<std::uint8_t> chunk(kArchiveChunkSize);
    std::uint64_t total = 0;
    const auto expected = static_cast<std::uint64_t>(size);
    for (;;) {
        ssize_t count =
            Support::retryInterrupted([&] { return ::read(fd.get(), chunk.data(), chunk.size()); });
        if (count < 0)
            throw platformFailure("Cannot read", archive);
        if (count == 0)
            break;
        // Tested before hashing, so a file that keeps growing cannot prolong the loop: with size
        // 10 and total 8, a read of 4 throws.
        if (total + static_cast<std::uint64_t>(count) > expected)
            throw InstallerFailure("Archive grew after verification");
        total += static_cast<std::uint64_t>(count);
        hasher.update(chunk.data(), static_cast<std::size_t>(count));
    }
    // A file cut short ends the loop with total below expected. The digest is compared as text, so
    // letter case counts.
    if (total != expected || Support::toHex(hasher.finish()) != digest)
        throw InstallerFailure("Archive integrity check failed");
}

} // namespace InstallerCore
