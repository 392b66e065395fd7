#pragma once

#include <stdexcept>

namespace CodeSigning {

// Raised by the signing side (loading a key, writing a seal). Verification never raises it:
// a signature that does not check out is a verdict, not an error.
class SigningError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace CodeSigning
