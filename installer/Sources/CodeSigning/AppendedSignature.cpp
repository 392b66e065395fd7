/*
 * Signs executables by appending data to them, and verifies or strips what was appended. A signed
 * file is the content, a DER signature over a short text statement, and a trailer that gives the
 * signature's length. Reading therefore starts at the end: the trailer yields the layout, the
 * layout locates the signature, and the signed statement gives the size and digest the content
 * must have. Signing and removal both write a replacement through copyContent and commit it last.
 */
#include "AppendedSignature.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AtomicFile.h"
#include "FileIo.h"
#include "FileReading.h"
#include "Manifest.h"
#include "SignedBlob.h"
#include "SigningError.h"
#include "UniqueFd.h"

namespace CodeSigning {

// A signature holds a statement and three certificates: a few kilobytes.
static constexpr std::uint64_t maxSignatureBytes = 1 << 20;
static constexpr std::string_view statementHeader = "brimlock-executable 1";

// The first 8 bytes are a big-endian length, the rest the magic. A length ending in 0x10 0x00,
// with zeros before, means 4096 signature bytes, so the content ends 4096 bytes before the trailer
// starts.
std::optional<AppendedLayout> parseAppendedTrailer(std::string_view trailer,
                                                   std::uint64_t fileSize) {
    if (trailer.size() != appendedTrailerSize || trailer.substr(8) != appendedSignatureMagic ||
        fileSize < appendedTrailerSize)
        return std::nullopt;
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i)
        length = length << 8 | static_cast<unsigned char>(trailer[static_cast<std::size_t>(i)]);
    // Written as a subtraction, which cannot wrap because fileSize covers the trailer. An equal
    // length is allowed and means empty content.
    if (length == 0 || length > maxSignatureBytes || length > fileSize - appendedTrailerSize)
        return std::nullopt;
    return AppendedLayout{fileSize - appendedTrailerSize - length, length};
}

// These exact bytes are what gets signed. parse splits at newlines, so the escaped identifier has
// to stay on one line.
std::string ExecutableStatement::encode() const {
    std::string out(statementHeader);
    out.append("\nidentifier ").append(escapeField(identifier));
    out.append("\nsize ").append(std::to_string(size));
    out.append("\nsha256 ").append(Support::toHex(digest)).push_back('\n');
    return out;
}

std::optional<ExecutableStatement> ExecutableStatement::parse(std::string_view text) {
    std::string_view lines[4];
    for (std::string_view& line : lines) {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        line = text.substr(0, end);
        text.remove_prefix(end + 1);
    }
    // Exactly four lines in this order, the last one ended by a newline too; leftover text is
    // refused.
    if (!text.empty() || lines[0] != statementHeader || !lines[1].starts_with("identifier ") ||
        !lines[2].starts_with("size ") || !lines[3].starts_with("sha256 "))
        return std::nullopt;
    // The offsets 11, 5 and 7 are the lengths of the prefixes checked above, trailing space
    // included.
    std::optional<std::string> identifier = unescapeField(lines[1].substr(11));
    std::optional<std::uint64_t> size = parseDecimal(lines[2].substr(5));
    std::optional<Support::Sha256Digest> digest = parseDigest(lines[3].substr(7));
    if (!identifier || !size || !digest)
        return std::nullopt;
    return ExecutableStatement{std::move(*identifier), *size, *digest};
}

static bool preadExact(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    return Support::readFullAt(fd, buffer, size, offset) == static_cast<ssize_t>(size);
}

// The layout of the signature the open file carries, if any.
static std::optional<AppendedLayout> readLayout(int fd, std::uint64_t fileSize) {
    if (fileSize < appendedTrailerSize)
        return std::nullopt;
    std::string trailer(appendedTrailerSize, '\0');
    if (!preadExact(fd, trailer.data(), trailer.size(), fileSize - appendedTrailerSize))
        return std::nullopt;
    return parseAppendedTrailer(trailer, fileSize);
}

// The signature is checked before the statement inside it is parsed, and the content is hashed
// last, as the costliest step. The descriptor's position is moved on the way.
Verdict<VerifiedCode> verifyExecutable(int fd, const AnchorStore& anchors) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return refuse("not a regular file");
    auto fileSize = static_cast<std::uint64_t>(st.st_size);
    std::optional<AppendedLayout> layout = readLayout(fd, fileSize);
    if (!layout)
        return refuse("executable carries no signature");
    std::vector<unsigned char> der(static_cast<std::size_t>(layout->signatureSize));
    if (!preadExact(fd, der.data(), der.size(), layout->contentSize))
        return refuse("cannot read the signature");
    Verdict<VerifiedBlob> blob = VerifiedBlob::open(der, anchors);
    if (!blob)
        return blob.refusal();
    std::optional<ExecutableStatement> statement = ExecutableStatement::parse(blob->content());
    if (!statement)
        return refuse("signature statement is malformed");
    // The trailer lies outside what is signed, while the statement is signed; comparing the two
    // ties the layout to the signature.
    if (statement->size != layout->contentSize)
        return refuse("content length changed");
    // Hashing reads on from the descriptor's position, which the caller may have moved.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return refuse("cannot read the content");
    std::optional<StreamDigest> digest = hashStream(fd, layout->contentSize);
    if (!digest || digest->digest != statement->digest)
        return refuse("content changed");
    return VerifiedCode{std::move(*blob), std::move(statement->identifier)};
}

// Copies the first `size` bytes of `from` to the replacement, hashing them on the way: one
// read of the content serves both.
static Support::Sha256Digest copyContent(int from, std::uint64_t size, Support::AtomicFile& to) {
    std::vector<char> buffer(64 << 10); // cache-sized, as for verifying
    Support::Sha256 hasher;
    std::uint64_t done = 0;
    while (done < size) {
        // Capped at what remains, so an old signature after the content is not copied.
        std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        ssize_t n = Support::retryInterrupted([&] { return ::read(from, buffer.data(), want); });
        // End of file here means the file shrank after it was measured, which counts as a failure
        // too.
        if (n <= 0)
            throw SigningError("Cannot read the content to sign");
        hasher.update(buffer.data(), static_cast<std::size_t>(n));
        to.write(buffer.data(), static_cast<std::size_t>(n));
        done += static_cast<std::uint64_t>(n);
    }
    return hasher.finish();
}

struct OpenedExecutable {
    Support::UniqueFd fd;
    struct stat st {};
    // Leaves out an existing signature and its trailer, so signing again replaces them; for an
    // unsigned file it is the whole size.
    std::uint64_t contentSize = 0;
    bool signedAlready = false;
};

static OpenedExecutable openExecutable(const std::string& path) {
    OpenedExecutable file;
    file.fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.fd || ::fstat(file.fd.get(), &file.st) != 0 || !S_ISREG(file.st.st_mode))
        throw SigningError("Not a regular file: " + path);
    auto size = static_cast<std::uint64_t>(file.st.st_size);
    std::optional<AppendedLayout> layout = readLayout(file.fd.get(), size);
    file.signedAlready = layout.has_value();
    file.contentSize = layout ? layout->contentSize : size;
    return file;
}

void signExecutable(const std::string& path, const SigningIdentity& identity,
                    const std::optional<std::string>& identifier) {
    OpenedExecutable file = openExecutable(path);
    asSigningError([&] {
        // 07777 keeps the permission, set-id and sticky bits and drops the file type: 0100755
        // becomes 0755.
        Support::AtomicFile replacement(path, file.st.st_mode & 07777);
        ExecutableStatement statement;
        // bin/tool gives tool. Without a slash npos + 1 wraps to 0, so the whole path is used.
        statement.identifier = identifier ? *identifier : path.substr(path.find_last_of('/') + 1);
        statement.size = file.contentSize;
        statement.digest = copyContent(file.fd.get(), file.contentSize, replacement);
        std::vector<unsigned char> der = signEmbedded(statement.encode(), identity);
        replacement.write(der.data(), der.size());
        char trailer[appendedTrailerSize];
        std::uint64_t length = der.size();
        // Filled from the last byte back: 4096 puts 0 in trailer[7] and 0x10 in trailer[6].
        for (int i = 7; i >= 0; --i, length >>= 8)
            trailer[i] = static_cast<char>(length & 0xff);
        std::memcpy(trailer + 8, appendedSignatureMagic.data(), appendedSignatureMagic.size());
        replacement.write(trailer, sizeof trailer);
        replacement.commit();
    });
}

bool removeAppendedSignature(const std::string& path) {
    OpenedExecutable file = openExecutable(path);
    // Nothing is rewritten when there is no signature to remove.
    if (!file.signedAlready)
        return false;
    asSigningError([&] {
        Support::AtomicFile replacement(path, file.st.st_mode & 07777);
        (void)copyContent(file.fd.get(), file.contentSize, replacement);
        replacement.commit();
    });
    return true;
}

} // namespace CodeSigning
