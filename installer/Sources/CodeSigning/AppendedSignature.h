// Signatures of standalone executables: a PKCS#7 appended to the file, and its trailer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "AnchorStore.h"
#include "BundleSeal.h"
#include "Sha256.h"
#include "SigningIdentity.h"
#include "Verdict.h"

namespace CodeSigning {

// A standalone executable is signed the way Linux kernel modules are: its content, then a DER
// PKCS#7 SignedData, then a fixed trailer of the PKCS#7 length (8 bytes, big-endian) and a
// magic text. The PKCS#7 embeds a statement of the content's length and SHA-256 (and the
// identifier), so that verifying streams the content once instead of handing it whole to the
// PKCS#7 layer. The ELF loader ignores bytes past the sections it maps.
inline constexpr std::string_view appendedSignatureMagic = "~Brimlock signature appended~\n";
inline constexpr std::size_t appendedTrailerSize = 8 + appendedSignatureMagic.size();

// Where an appended signature starts, read from the trailer of a file of `fileSize` bytes.
struct AppendedLayout {
    std::uint64_t contentSize = 0;
    std::uint64_t signatureSize = 0;
};

// Parses the trailer; nullopt when there is none or its declared length does not fit.
std::optional<AppendedLayout> parseAppendedTrailer(std::string_view trailer,
                                                   std::uint64_t fileSize);

// The statement the PKCS#7 embeds, in text form:
//   brimlock-executable 1
//   identifier <escaped text>
//   size <decimal>
//   sha256 <hex>
struct ExecutableStatement {
    std::string identifier;
    std::uint64_t size = 0;
    Support::Sha256Digest digest{};

    std::string encode() const;
    static std::optional<ExecutableStatement> parse(std::string_view text);
};

// Signs the file in place (a new file renamed over it, with the same permissions), replacing
// a signature it already carries. The identifier defaults to the file name. Throws SigningError.
void signExecutable(const std::string& path, const SigningIdentity& identity,
                    const std::optional<std::string>& identifier = std::nullopt);

// Removes an appended signature; false when the file carries none. Throws SigningError.
bool removeAppendedSignature(const std::string& path);

// Verifies the appended signature of the regular file open as `fd`.
Verdict<VerifiedCode> verifyExecutable(int fd, const AnchorStore& anchors);

} // namespace CodeSigning
