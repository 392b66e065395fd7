#include "Manifest.h"

#include <charconv>
#include <limits>

namespace CodeSigning {

static constexpr std::string_view header = "brimlock-seal 2";

static bool needsEscape(unsigned char c) {
    return c <= ' ' || c > '~' || c == '%';
}

std::string escapeField(std::string_view raw) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(raw.size());
    for (unsigned char c : raw) {
        if (!needsEscape(c)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('%');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xf]);
    }
    return out;
}

// Escapes use upper-case digits, digests lower-case ones, as toHex writes them.
static int upperHexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static int lowerHexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Accepts only what escapeField writes, so every value has exactly one text form.
std::optional<std::string> unescapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '%') {
            if (needsEscape(c))
                return std::nullopt;
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = upperHexValue(text[i + 1]);
        int low = upperHexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        unsigned char decoded = static_cast<unsigned char>(high << 4 | low);
        if (!needsEscape(decoded))
            return std::nullopt;
        out.push_back(static_cast<char>(decoded));
        i += 2;
    }
    return out;
}

std::optional<Support::Sha256Digest> parseDigest(std::string_view hex) {
    Support::Sha256Digest digest{};
    if (hex.size() != digest.size() * 2)
        return std::nullopt;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        int high = lowerHexValue(hex[2 * i]);
        int low = lowerHexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

std::optional<std::uint64_t> parseDecimal(std::string_view text) {
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() ||
        value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return value;
}

static std::string modeField(mode_t mode) {
    std::string out(4, '0');
    for (int i = 3; i >= 0; --i, mode >>= 3)
        out[static_cast<std::size_t>(i)] = static_cast<char>('0' + (mode & 7));
    return out;
}

// Four octal digits with no bit outside the sealed ones, so every mode has one text form.
static std::optional<mode_t> parseMode(std::string_view text) {
    if (text.size() != 4)
        return std::nullopt;
    mode_t mode = 0;
    for (char c : text) {
        if (c < '0' || c > '7')
            return std::nullopt;
        mode = static_cast<mode_t>(mode << 3 | static_cast<mode_t>(c - '0'));
    }
    if (mode != sealedMode(mode))
        return std::nullopt;
    return mode;
}

// A relative path of non-empty components other than "." and "..".
static bool isRelativePath(std::string_view path) {
    if (path.empty())
        return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string_view part = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

std::string Manifest::encode() const {
    std::string out;
    out.reserve(64 + entries.size() * 112);
    out.append(header).push_back('\n');
    out.append("identifier ").append(escapeField(identifier)).push_back('\n');
    out.append("root ").append(modeField(rootMode)).push_back('\n');
    for (const ManifestEntry& entry : entries) {
        out.push_back(static_cast<char>(entry.kind));
        out.push_back(' ');
        switch (entry.kind) {
        case ManifestEntry::Kind::Directory:
            out.append(modeField(entry.mode)).push_back(' ');
            break;
        case ManifestEntry::Kind::File:
            out.append(modeField(entry.mode)).push_back(' ');
            out.append(std::to_string(entry.size)).push_back(' ');
            out.append(Support::toHex(entry.digest)).push_back(' ');
            break;
        case ManifestEntry::Kind::Symlink:
            out.append(escapeField(entry.target)).push_back(' ');
            break;
        case ManifestEntry::Kind::Nested:
            out.append(Support::toHex(entry.digest)).push_back(' ');
            break;
        }
        out.append(escapeField(entry.path)).push_back('\n');
    }
    return out;
}

static std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
}

static std::optional<ManifestEntry> parseEntry(std::string_view line) {
    std::vector<std::string_view> fields = splitFields(line);
    if (fields.empty() || fields[0].size() != 1)
        return std::nullopt;
    ManifestEntry entry;
    std::size_t expected = 0;
    switch (fields[0][0]) {
    case 'd':
        entry.kind = ManifestEntry::Kind::Directory;
        expected = 3;
        break;
    case 'f':
        entry.kind = ManifestEntry::Kind::File;
        expected = 5;
        break;
    case 'l':
        entry.kind = ManifestEntry::Kind::Symlink;
        expected = 3;
        break;
    case 'n':
        entry.kind = ManifestEntry::Kind::Nested;
        expected = 3;
        break;
    default:
        return std::nullopt;
    }
    if (fields.size() != expected)
        return std::nullopt;
    std::optional<std::string> path = unescapeField(fields.back());
    if (!path || !isRelativePath(*path))
        return std::nullopt;
    entry.path = std::move(*path);
    if (entry.kind == ManifestEntry::Kind::Directory || entry.kind == ManifestEntry::Kind::File) {
        std::optional<mode_t> mode = parseMode(fields[1]);
        if (!mode)
            return std::nullopt;
        entry.mode = *mode;
    }
    if (entry.kind == ManifestEntry::Kind::File) {
        std::optional<std::uint64_t> size = parseDecimal(fields[2]);
        std::optional<Support::Sha256Digest> digest = parseDigest(fields[3]);
        if (!size || !digest)
            return std::nullopt;
        entry.size = *size;
        entry.digest = *digest;
    } else if (entry.kind == ManifestEntry::Kind::Symlink) {
        std::optional<std::string> target = unescapeField(fields[1]);
        if (!target || target->empty())
            return std::nullopt;
        entry.target = std::move(*target);
    } else if (entry.kind == ManifestEntry::Kind::Nested) {
        std::optional<Support::Sha256Digest> digest = parseDigest(fields[1]);
        if (!digest)
            return std::nullopt;
        entry.digest = *digest;
    }
    return entry;
}

std::optional<Manifest> Manifest::parse(std::string_view text) {
    Manifest manifest;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            return std::nullopt; // every line ends with a newline
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (lineNumber++ == 0) {
            if (line != header)
                return std::nullopt;
            continue;
        }
        if (lineNumber == 2) {
            constexpr std::string_view prefix = "identifier ";
            if (!line.starts_with(prefix))
                return std::nullopt;
            std::optional<std::string> identifier = unescapeField(line.substr(prefix.size()));
            if (!identifier)
                return std::nullopt;
            manifest.identifier = std::move(*identifier);
            continue;
        }
        if (lineNumber == 3) {
            constexpr std::string_view prefix = "root ";
            std::optional<mode_t> mode =
                line.starts_with(prefix) ? parseMode(line.substr(prefix.size())) : std::nullopt;
            if (!mode)
                return std::nullopt;
            manifest.rootMode = *mode;
            continue;
        }
        std::optional<ManifestEntry> entry = parseEntry(line);
        if (!entry)
            return std::nullopt;
        if (!manifest.entries.empty() && !(manifest.entries.back().path < entry->path))
            return std::nullopt; // unsorted or repeated
        manifest.entries.push_back(std::move(*entry));
    }
    if (lineNumber < 3)
        return std::nullopt;
    return manifest;
}

} // namespace CodeSigning
