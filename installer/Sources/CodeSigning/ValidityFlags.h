// The flags that choose how thoroughly code on disk is checked.
#pragma once

namespace CodeSigning {

// The validation flags of the platform's static code checks, with their values.
enum ValidityFlags : unsigned {
    NoValidityFlags = 0,
    // Every architecture slice; an ELF file holds one, so this adds nothing here.
    CheckAllArchitectures = 1u << 0,
    // Nested bundles are verified too, not only bound by their seal's digest.
    CheckNestedCode = 1u << 3,
    // The manifest must match exactly: entries on disk that it does not list fail too.
    StrictValidate = 1u << 4,
};

constexpr ValidityFlags operator|(ValidityFlags a, ValidityFlags b) {
    return static_cast<ValidityFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

} // namespace CodeSigning
