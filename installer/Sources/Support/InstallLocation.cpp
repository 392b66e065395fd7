#include "InstallLocation.h"

#include <filesystem>
#include <system_error>
#include <vector>

#ifndef BRIMLOCK_INSTALL_PREFIX
#error "the build defines BRIMLOCK_INSTALL_PREFIX and BRIMLOCK_PROGRAM_DIRS"
#endif

namespace Support {

namespace fs = std::filesystem;

// The prefix that `directory` is `programDir` (relative, such as "libexec/brimlock") under, or
// an empty path when it is not.
static fs::path prefixAbove(fs::path directory, const fs::path& programDir) {
    if (programDir.empty() || programDir.is_absolute())
        return {};
    std::vector<fs::path> parts(programDir.begin(), programDir.end());
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (directory.filename() != *part)
            return {};
        directory = directory.parent_path();
    }
    return directory;
}

std::string installPrefix() {
    std::error_code error;
    // The kernel's link names the running file with its symbolic links resolved.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error && program.is_absolute()) {
        std::string_view dirs = BRIMLOCK_PROGRAM_DIRS;
        while (!dirs.empty()) {
            std::size_t end = dirs.find(':');
            fs::path prefix = prefixAbove(program.parent_path(), fs::path(dirs.substr(0, end)));
            if (!prefix.empty())
                return prefix.string();
            dirs = end == std::string_view::npos ? std::string_view() : dirs.substr(end + 1);
        }
    }
    return BRIMLOCK_INSTALL_PREFIX;
}

std::string installedPath(std::string_view path) {
    fs::path given(path);
    if (given.is_absolute())
        return given.string();
    return (fs::path(installPrefix()) / given).string();
}

} // namespace Support
