// Small, bounded file reads and streamed hashing for the code-signing layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Sha256.h"

namespace CodeSigning {

// Reads a whole regular file (the path's symbolic links are followed) of at most maxBytes;
// nullopt when it is missing, not a regular file, larger, or unreadable.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t maxBytes);
// The same for `name` inside the open directory `dirFd`, never following a symbolic link.
std::optional<std::string> readSmallFileAt(int dirFd, const char* name, std::size_t maxBytes);

struct StreamDigest {
    Support::Sha256Digest digest{};
    std::uint64_t size = 0;
};

// Hashes from the descriptor's current position to its end, or the first `limit` bytes.
// nullopt on a read error, or when the stream ends before `limit`.
std::optional<StreamDigest> hashStream(int fd, std::optional<std::uint64_t> limit = std::nullopt);

} // namespace CodeSigning
