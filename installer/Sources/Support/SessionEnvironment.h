// The environment a program gets when the user's desktop session starts it.
#pragma once

#include <string>
#include <vector>

namespace Support {

// The PATH a session gives the programs it starts, whatever the caller's was.
inline constexpr const char* kSessionPath = "/usr/local/bin:/usr/bin:/bin";

// The entries ("NAME=value") of `environment` that describe the user's session: display and
// bus, runtime directory, locale, home, user; then kSessionPath as PATH, and the account's
// home and name where the caller gave none. Nothing else passes: not the dynamic loader's
// variables (LD_*), not a launcher's or a runtime's private ones, not the caller's PATH.
std::vector<std::string> sessionEnvironment(const char* const* environment);

// `entries` as the null-terminated array exec takes; valid while `entries` lives unchanged.
std::vector<char*> environmentBlock(std::vector<std::string>& entries);

} // namespace Support
