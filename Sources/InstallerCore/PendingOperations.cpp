/*
 * Defines Installer members that all end in an InstallerFailure naming the operation, so a caller
 * gets an exception and never a result.
 */
#include "Installer.h"

namespace InstallerCore {

// The transaction commands are not built yet; each says so instead of pretending to work.
[[noreturn]] static void notYetAvailable(const char* operation) {
    // A call to status, for example, fails with "status is not yet available".
    throw InstallerFailure(std::string(operation) + " is not yet available");
}

// The body needs no return statement because the helper is [[noreturn]]; the same holds for the
// other non-void members below.
std::string Installer::prepare(const std::string&) const {
    notYetAvailable("prepare");
}

void Installer::install(const std::string&) const {
    notYetAvailable("install");
}

std::string Installer::status(const std::string&) const {
    notYetAvailable("status");
}

void Installer::discard(const std::string&) const {
    notYetAvailable("discard");
}

void Installer::confirm(const std::string&) const {
    notYetAvailable("confirm");
}

void Installer::validateDirectory(const std::string&, const InstallRecord&) const {
    notYetAvailable("validateDirectory");
}

std::int32_t Installer::destinationLock(const std::string&, const std::string&) const {
    notYetAvailable("destinationLock");
}

void Installer::atomicSwap(const std::string&, const std::string&) const {
    notYetAvailable("atomicSwap");
}

std::string Installer::replacementStatus(const InstallRecord&) const {
    notYetAvailable("replacementStatus");
}

} // namespace InstallerCore
