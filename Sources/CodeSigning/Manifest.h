#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sha256.h"

namespace CodeSigning {

// One entry of a bundle, by its path relative to the bundle root.
struct ManifestEntry {
    enum class Kind : char { Directory = 'd', File = 'f', Symlink = 'l', Nested = 'n' };

    std::string path;
    Kind kind = Kind::File;
    bool executable = false;        // File: the owner-execute bit
    std::uint64_t size = 0;         // File
    Support::Sha256Digest digest{}; // File: the content; Nested: the nested bundle's seal
    std::string target;             // Symlink

    bool operator==(const ManifestEntry&) const = default;
};

// What a bundle's seal signs: its identifier and every entry outside the seal directory,
// sorted by path (byte order), each path once.
//
// Text form, one line each, fields separated by one space, paths, targets and the identifier
// with bytes outside '!'..'~' and '%' written as %XX:
//   brimlock-seal 1
//   identifier <text>
//   d <path>
//   f <x|-> <size> <sha256> <path>
//   l <target> <path>
//   n <sha256 of the nested seal> <path>
struct Manifest {
    std::string identifier;
    std::vector<ManifestEntry> entries;

    std::string encode() const;
    // nullopt for anything but the exact form above.
    static std::optional<Manifest> parse(std::string_view text);
};

std::string escapeField(std::string_view raw);
std::optional<std::string> unescapeField(std::string_view text);
std::optional<Support::Sha256Digest> parseDigest(std::string_view hex);
std::optional<std::uint64_t> parseDecimal(std::string_view text);

} // namespace CodeSigning
