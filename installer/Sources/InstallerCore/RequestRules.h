// The forms of the identifiers an install request carries.
#pragma once

#include <string_view>

namespace InstallerCore {

// "^[A-Z0-9]{10}$"
bool isTeamIdForm(std::string_view teamId);
// "^[A-Za-z0-9][A-Za-z0-9._-]{0,127}$"
bool isAppIdForm(std::string_view appId);
// 36 characters, hexadecimal groups 8-4-4-4-12 separated by "-", digits in either case.
bool isUuidText(std::string_view text);

} // namespace InstallerCore
