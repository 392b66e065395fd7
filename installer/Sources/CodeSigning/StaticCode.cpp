/*
 * Opens code at a path, classifies it as bundle or executable, and checks it through the
 * descriptor it keeps. checkValidity picks the verifier by that kind and tests the requirement
 * last.
 */
#include "StaticCode.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "AppendedSignature.h"
#include "BundleSeal.h"

namespace CodeSigning {

std::optional<StaticCode> StaticCode::createWithPath(const std::string& path) {
    // O_NONBLOCK keeps a named pipe at the path from blocking the open.
    Support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0)
        return std::nullopt;
    if (S_ISDIR(st.st_mode))
        return StaticCode(path, std::move(fd), Kind::Bundle);
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    // Once the file is known to be regular, blocking mode is restored for later reads through this
    // descriptor.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::nullopt;
    return StaticCode(path, std::move(fd), Kind::Executable);
}

Verdict<VerifiedCode> checkValidity(const StaticCode& code, ValidityFlags flags,
                                    const Requirement* requirement, const AnchorStore& anchors) {
    // The flags reach just the bundle verifier; an executable is checked the same way whatever
    // they say.
    Verdict<VerifiedCode> verified = code.kind() == StaticCode::Kind::Bundle
                                         ? verifyBundle(code.fd(), flags, anchors)
                                         : verifyExecutable(code.fd(), anchors);
    if (!verified)
        return verified;
    // Runs after verification because the chain and identifier it judges come from the verified
    // result. A null requirement accepts any verified signer.
    if (requirement && !requirement->evaluate({verified->signature.chain(), verified->identifier}))
        return refuse("code does not satisfy the requirement");
    return verified;
}

} // namespace CodeSigning
