// Parses the release number an application bundle carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace InstallerCore {

// The number in a "SwivaneRelease" text: an optional "+" or "-", then one or more ASCII digits,
// nothing else, within signed 64 bits. Negative numbers parse; the caller refuses them.
std::optional<std::int64_t> parseReleaseSequence(std::string_view text);

} // namespace InstallerCore
