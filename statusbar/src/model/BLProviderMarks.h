// The provider marks: one monochrome SVG path per provider, filled with the even-odd rule inside a
// square view box whose origin is the top-left corner. Any key that is not listed, matched
// exactly, uses the "CODEX" row.
#pragma once

#include <string_view>

extern const char* const kBLPathCodex;
extern const char* const kBLPathClaudeCode;
extern const char* const kBLPathGrok;
extern const char* const kBLPathCursor;
extern const char* const kBLPathAntigravity;
extern const char* const kBLPathDevin;
extern const char* const kBLPathDroid;
extern const char* const kBLPathAmp;

// The listed key whose mark a provider draws: the provider itself when listed, else "CODEX".
std::string_view BLProviderMarkKey(std::string_view provider);
const char* BLProviderPathData(std::string_view provider);
// Side of the mark's square view box.
double BLProviderViewBox(std::string_view provider);
// Share of its avatar box that the mark occupies.
double BLProviderIconScale(std::string_view provider);
