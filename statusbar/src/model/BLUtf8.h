// UTF-8 validation for text handed over by the host.
#pragma once

#include <string_view>

// True when text is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool BLIsValidUtf8(std::string_view text);
