// Whether a symbolic link in a bundle resolves inside the bundle.
#pragma once

#include <string_view>

namespace CodeSigning {

// Whether the symbolic link at `linkPath` (relative to the bundle open as `bundleFd`), which
// holds `target`, resolves inside the bundle. Every link met on the way is followed as the
// kernel would follow it, so a chain that climbs out through a link that itself stays inside
// is caught. Absolute targets never count as inside: they name another place once the bundle
// is copied or moved. A chain longer than the kernel allows (a loop) does not resolve and does
// not count as inside either. Components that do not exist are taken as plain names.
bool linkStaysInside(int bundleFd, std::string_view linkPath, std::string_view target);

} // namespace CodeSigning
