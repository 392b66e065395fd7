// Where the installed tree is, so installed files are found wherever it was copied.
#pragma once

#include <string>
#include <string_view>

namespace Support {

// The install prefix the running program belongs to: its own directory (/proc/self/exe) with
// the program directory it is installed in ("bin", the platform tools' directory) taken off, so
// an installed tree keeps working wherever it is copied or packaged. A program that does not run
// from such a directory (a build tree, a test) gets the prefix configured at build time.
std::string installPrefix();

// `path` under installPrefix() when it is relative (as configured by default); an absolute path
// was fixed at configure time and is returned as it is.
std::string installedPath(std::string_view path);

} // namespace Support
