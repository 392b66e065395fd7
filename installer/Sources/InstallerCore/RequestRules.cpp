/*
 * Checks identifiers character by character against fixed ASCII ranges, so the result does not
 * depend on the locale.
 */
#include "RequestRules.h"

namespace InstallerCore {

static bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

static bool isAsciiAlphanumeric(char c) {
    return isAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

static bool isHexDigit(char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isTeamIdForm(std::string_view teamId) {
    if (teamId.size() != 10)
        return false;
    for (char c : teamId) {
        if (!isAsciiDigit(c) && !(c >= 'A' && c <= 'Z'))
            return false;
    }
    return true;
}

bool isAppIdForm(std::string_view appId) {
    // The empty test has to come before front(), which needs at least one character. The first
    // character is stricter than the rest: "a.b" passes, ".ab" does not.
    if (appId.empty() || appId.size() > 128 || !isAsciiAlphanumeric(appId.front()))
        return false;
    for (char c : appId.substr(1)) {
        if (!isAsciiAlphanumeric(c) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

bool isUuidText(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each dash follows its group: 8, then 8+1+4 = 13, 18 and 23, leaving 12 digits.
        bool dashPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (dashPosition ? text[i] != '-' : !isHexDigit(text[i]))
            return false;
    }
    return true;
}

} // namespace InstallerCore
