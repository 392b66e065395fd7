// The manifest a bundle's seal signs: its entries, their sealed modes and its text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "Sha256.h"

namespace CodeSigning {

// One entry of a bundle, by its path relative to the bundle root.
struct ManifestEntry {
    enum class Kind : char { Directory = 'd', File = 'f', Symlink = 'l', Nested = 'n' };

    std::string path;
    Kind kind = Kind::File;
    mode_t mode = 0;                // Directory, File: the sealed mode bits (see sealedModeBits)
    std::uint64_t size = 0;         // File
    Support::Sha256Digest digest{}; // File: the content; Nested: the nested bundle's seal
    std::string target;             // Symlink

    bool operator==(const ManifestEntry&) const = default;
};

// The mode bits a seal covers: execute for anyone, set-user-id and set-group-id, and write for
// the group and others. Read and owner-write bits grant nobody new powers and are left out.
inline constexpr mode_t executeModeBits = S_IXUSR | S_IXGRP | S_IXOTH;
inline constexpr mode_t privilegeModeBits = S_ISUID | S_ISGID | S_IWGRP | S_IWOTH;
inline constexpr mode_t sealedModeBits = executeModeBits | privilegeModeBits;

// What a bundle's seal signs: its identifier, the mode of its root and every entry outside the
// seal directory, sorted by path (byte order), each path once.
//
// Text form, one line each, fields separated by one space, paths, targets and the identifier
// with bytes outside '!'..'~' and '%' written as %XX, modes as four octal digits of the sealed
// bits only:
//   brimlock-seal 2
//   identifier <text>
//   root <mode>
//   d <mode> <path>
//   f <mode> <size> <sha256> <path>
//   l <target> <path>
//   n <sha256 of the nested seal> <path>
struct Manifest {
    std::string identifier;
    mode_t rootMode = 0;
    std::vector<ManifestEntry> entries;

    std::string encode() const;
    // nullopt for anything but the exact form above.
    static std::optional<Manifest> parse(std::string_view text);
};

std::string escapeField(std::string_view raw);
std::optional<std::string> unescapeField(std::string_view text);
std::optional<Support::Sha256Digest> parseDigest(std::string_view hex);
std::optional<std::uint64_t> parseDecimal(std::string_view text);
// The sealed bits of a file mode.
inline mode_t sealedMode(mode_t mode) {
    return mode & sealedModeBits;
}
// Whether an entry's mode on disk keeps to its seal: the execute bits as sealed, and no set-id or
// group or other write bit the seal lacks. A copy may drop those (staging does), never add one.
inline bool modeKeepsSeal(mode_t onDisk, mode_t sealed) {
    return (onDisk & executeModeBits) == (sealed & executeModeBits) &&
           (onDisk & privilegeModeBits & ~sealed) == 0;
}

} // namespace CodeSigning
