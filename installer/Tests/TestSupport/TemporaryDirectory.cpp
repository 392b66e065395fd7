#include "TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace TestSupport {

namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory(const std::string& prefix, const std::string& parent) {
    std::string pattern =
        (parent.empty() ? fs::temp_directory_path().string() : parent) + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = fs::canonical(pattern).string();
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // A test may have taken its own rights away to see a failure; removal needs them back.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

} // namespace TestSupport
