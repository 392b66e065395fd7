// Reads a bundle's Info.plist for the code-signing layer, inside the bundle only.
#pragma once

#include <optional>
#include <string>

namespace CodeSigning {

// A string value of the bundle's "Contents/Info.plist" (XML or binary), read without following
// symbolic links inside the bundle; nullopt when the file, the key or a string value is absent.
std::optional<std::string> infoPlistString(int bundleFd, const char* key);

} // namespace CodeSigning
