// Feeds arbitrary bytes to the code-signing layer's parsers of outside input. The first byte
// picks the parser; the rest is its input:
//   0 seal manifest, 1 requirement text (compiled, then evaluated), 2 signed blob (PKCS#7,
//   then its content as a manifest and as an executable statement), 3 a whole signed
//   executable (trailer, signature, statement, content digest).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "AnchorStore.h"
#include "AppendedSignature.h"
#include "Manifest.h"
#include "Requirement.h"
#include "SignedBlob.h"
#include "UniqueFd.h"

using namespace CodeSigning;

static const AnchorStore& emptyStore() {
    static const AnchorStore store = AnchorStore::fromPem("");
    return store;
}

static void signedExecutable(const std::uint8_t* data, std::size_t size) {
    Support::UniqueFd fd(::memfd_create("fuzz-executable", MFD_CLOEXEC));
    if (!fd || ::write(fd.get(), data, size) != static_cast<ssize_t>(size))
        return;
    (void)verifyExecutable(fd.get(), emptyStore());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0:
        if (std::optional<Manifest> manifest = Manifest::parse(text)) {
            // What parses must encode back to the same text: one form per manifest.
            if (manifest->encode() != text)
                __builtin_trap();
        }
        break;
    case 1:
        if (std::optional<Requirement> requirement = Requirement::compile(text)) {
            SignerChain chain;
            (void)requirement->evaluate({chain, "identifier"});
        }
        break;
    case 2: {
        Verdict<VerifiedBlob> blob = VerifiedBlob::open({data + 1, size - 1}, emptyStore());
        if (blob) {
            (void)Manifest::parse(blob->content());
            (void)ExecutableStatement::parse(blob->content());
        }
        break;
    }
    case 3:
        signedExecutable(data + 1, size - 1);
        break;
    }
    return 0;
}
