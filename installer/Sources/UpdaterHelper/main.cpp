// swivane-helper: one command on one path per run. The only output is one result line on
// standard output after success, or one failure line on standard error; exit status 0 or 1.
// Status adds a line on standard error when the release it relaunched ended at once.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "DeveloperIDTrust.h"
#include "FileIo.h"
#include "Installer.h"
#include "InstallerFailure.h"

using namespace InstallerCore;

namespace {

constexpr std::string_view kUsage = "Usage: swivane-helper prepare|install|status <path>";

// Writes `line` and a newline in one write (retried only for what a short write left over).
bool writeLine(int fd, std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    return Support::writeAll(fd, text);
}

Installer productionInstaller() {
    return Installer(
        std::make_shared<DeveloperIDTrust>(), 120.0, [](const std::string&) {},
        [](std::int32_t pid) { return SystemProcessIdentity::read(pid); });
}

// Runs the command; the line to print on success, if any.
std::optional<std::string> runCommand(std::string_view command, const std::string& path) {
    Installer installer = productionInstaller();
    if (command == "prepare")
        return installer.prepare(path);
    if (command == "install") {
        installer.install(path);
        return std::nullopt;
    }
    if (command == "status") {
        std::string status = installer.status(path);
        // How a relaunched release ended, if it ended at once: a line for whoever reads on.
        if (std::optional<std::string> note = installer.relaunchNote(path))
            (void)writeLine(STDERR_FILENO, *note);
        return status;
    }
    if (command == "discard") {
        installer.discard(path);
        return std::nullopt;
    }
    if (command == "confirm") {
        installer.confirm(path);
        return std::nullopt;
    }
    throw InstallerFailure("Unknown helper command");
}

int fail(std::string_view message) {
    (void)writeLine(STDERR_FILENO, message); // the exit status reports failure either way
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc != 3)
            throw InstallerFailure(std::string(kUsage));
        std::string path = std::filesystem::absolute(argv[2]).string();
        std::optional<std::string> result = runCommand(argv[1], path);
        // A result the caller never receives is no success: prepare's directory would be lost.
        if (result && !writeLine(STDOUT_FILENO, *result))
            return fail("Cannot write result: " + std::string(std::strerror(errno)));
        return 0;
    } catch (const InstallerFailure& failure) {
        return fail(failure.description());
    } catch (const std::exception& failure) {
        return fail(failure.what());
    } catch (...) {
        return fail("Unexpected failure");
    }
}
