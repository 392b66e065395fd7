// A temporary directory per test, removed with everything in it.
#pragma once

#include <string>

namespace TestSupport {

// A fresh directory `<parent>/<prefix>-XXXXXX`, resolved to its real path, removed with its
// contents on destruction. The parent defaults to the system's temporary directory.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const std::string& prefix = "brimlock-test",
                                const std::string& parent = "");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace TestSupport
