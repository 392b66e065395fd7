// Platform failures of the installer: errno texts and paths holding NUL bytes.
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

// The C library sees a path only up to its first NUL byte, so a path holding one would name
// another file than the text says: refuse it as the invalid argument it is.
inline const std::string& checkedPath(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        throw std::system_error(EINVAL, std::generic_category(), "Invalid path");
    return path;
}

} // namespace InstallerCore
