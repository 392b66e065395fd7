/*
 * Reads an optional sign, then builds the magnitude digit by digit in unsigned arithmetic,
 * checking each step against the sign's limit before applying it.
 */
#include "ReleaseSequence.h"

#include <limits>

namespace InstallerCore {

std::optional<std::int64_t> parseReleaseSequence(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulate the magnitude as unsigned so that the most negative value fits.
    std::uint64_t magnitude = 0;
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so nothing wraps: at 922337203685477580 a further 7 is
        // accepted for a positive number and 8 refused.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative)
        return static_cast<std::int64_t>(magnitude);
    // A magnitude of 2^63 has no positive signed counterpart, so one is taken off before negating
    // and again after.
    return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
}

} // namespace InstallerCore
