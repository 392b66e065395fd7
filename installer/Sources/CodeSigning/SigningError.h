// The failure type of the signing side of the code-signing layer.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace CodeSigning {

// Raised by the signing side (loading a key, writing a seal). Verification never raises it:
// a signature that does not check out is a verdict, not an error.
class SigningError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The SigningError of a system call that just failed: "<what>: <the errno text>".
inline SigningError systemSigningError(const std::string& what, int error = errno) {
    return SigningError(what + ": " + std::generic_category().message(error));
}

// Runs a step that writes files; a platform failure in it becomes a SigningError of the same text.
template <typename Step>
decltype(auto) asSigningError(Step&& step) {
    try {
        return step();
    } catch (const std::system_error& failure) {
        throw SigningError(failure.what());
    }
}

} // namespace CodeSigning
