// The failure type the installer throws up to the command line.
#pragma once

#include <exception>
#include <string>

namespace InstallerCore {

// The installer's one failure type: a complete message for the caller, nothing else. Platform
// failures (file system, JSON and property-list readers, process launch) travel as their own
// std::exception types; the command line prints either kind the same way.
class InstallerFailure : public std::exception {
public:
    explicit InstallerFailure(std::string description) : m_description(std::move(description)) {}

    const std::string& description() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

private:
    std::string m_description;
};

} // namespace InstallerCore
