// Descriptor reads, writes and directory listings that survive interruptions and short counts.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Support {

// Calls `call` again for as long as it fails with EINTR; returns its last result. For system
// calls that report failure as -1 and set errno.
template <typename Call>
auto retryInterrupted(Call&& call) -> decltype(call()) {
    for (;;) {
        auto result = call();
        if (result != -1 || errno != EINTR)
            return result;
    }
}

// Reads until `size` bytes have arrived or the file ends: the count read, or -1 with errno set.
ssize_t readFull(int fd, void* buffer, std::size_t size);
// The same from `offset` on, leaving the file position alone.
ssize_t readFullAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);

// Reads to the end of the file, but never more than `limit` + 1 bytes, so that a caller sees an
// oversized file without reading all of it. None with errno set on a read failure.
std::optional<std::string> readAll(int fd, std::size_t limit);

// Writes every byte, whatever short writes the kernel makes: false with errno set on failure.
bool writeAll(int fd, const void* data, std::size_t size);
inline bool writeAll(int fd, std::string_view bytes) {
    return writeAll(fd, bytes.data(), bytes.size());
}

// The names in the open directory `directory`, "." and ".." left out, read from its start
// (the descriptor itself is not moved). None with errno set when it cannot be read.
std::optional<std::vector<std::string>> entryNames(int directory);

// Whether anything, a dangling symbolic link included, has the name `path`.
bool pathExists(const std::string& path);

// `fd` (close-on-exec) moved above the standard streams, so that a child putting its streams in
// place cannot overwrite it; `fd` as it was when it already lies above them, or when it cannot be
// moved (errno set, the result invalid). A process started with a stream closed gets descriptors
// 0 to 2 from its own opens.
int aboveStandardStreams(int fd);

// Forces the directory at `path` (its entries: creations, renames, removals) to stable storage.
// False with errno set when it cannot be opened or synchronised.
bool syncDirectory(const std::string& path);

} // namespace Support
