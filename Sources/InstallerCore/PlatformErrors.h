#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace InstallerCore {

// A platform failure for the current errno: "<what> <path>: <reason>".
inline std::system_error platformFailure(const std::string& what, const std::string& path,
                                         int error = errno) {
    return std::system_error(error, std::generic_category(), what + " " + path);
}

} // namespace InstallerCore
