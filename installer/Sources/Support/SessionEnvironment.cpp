#include "SessionEnvironment.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace Support {

namespace {

// What a desktop session itself sets for its programs. A caller's other variables describe the
// caller (an old release's launcher, a test runner, a shell) and would change what the started
// program loads and runs.
constexpr std::array<std::string_view, 24> kSessionNames{
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "XAUTHORITY",
    "DBUS_SESSION_BUS_ADDRESS",
    "XDG_RUNTIME_DIR",
    "XDG_SESSION_TYPE",
    "XDG_SESSION_ID",
    "XDG_SESSION_CLASS",
    "XDG_SEAT",
    "XDG_CURRENT_DESKTOP",
    "XDG_DATA_DIRS",
    "XDG_CONFIG_DIRS",
    "XDG_DATA_HOME",
    "XDG_CONFIG_HOME",
    "XDG_CACHE_HOME",
    "XDG_STATE_HOME",
    "DESKTOP_SESSION",
    "LANG",
    "LANGUAGE",
    "TZ",
    "HOME",
    "USER",
    "LOGNAME",
    "SHELL",
};

bool isSessionName(std::string_view name) {
    // The locale's categories, LC_ALL among them.
    if (name.starts_with("LC_") && name.size() > 3)
        return true;
    return std::find(kSessionNames.begin(), kSessionNames.end(), name) != kSessionNames.end();
}

bool hasName(const std::vector<std::string>& entries, std::string_view name) {
    return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
        return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
    });
}

} // namespace

std::vector<std::string> sessionEnvironment(const char* const* environment) {
    std::vector<std::string> result;
    for (const char* const* entry = environment; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        std::string_view name = text.substr(0, equals);
        // The first of a duplicated name is the one getenv answers.
        if (isSessionName(name) && !hasName(result, name))
            result.emplace_back(text);
    }
    result.push_back(std::string("PATH=") + kSessionPath);

    // A session always knows whose it is; take it from the account when the caller did not say.
    if (!hasName(result, "HOME") || !hasName(result, "USER") || !hasName(result, "LOGNAME")) {
        std::array<char, 4096> buffer{};
        struct passwd account {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &account, buffer.data(), buffer.size(), &found) == 0 &&
            found) {
            if (!hasName(result, "HOME") && found->pw_dir)
                result.push_back(std::string("HOME=") + found->pw_dir);
            for (const char* name : {"USER", "LOGNAME"}) {
                if (!hasName(result, name) && found->pw_name)
                    result.push_back(std::string(name) + "=" + found->pw_name);
            }
        }
    }
    return result;
}

std::vector<char*> environmentBlock(std::vector<std::string>& entries) {
    std::vector<char*> block;
    block.reserve(entries.size() + 1);
    for (std::string& entry : entries)
        block.push_back(entry.data());
    block.push_back(nullptr);
    return block;
}

} // namespace Support
