#include "ImageDetach.h"

namespace InstallerCore {

void detachIgnoringOutcome(const Installer& installer, const std::string& mountPoint) noexcept {
    try {
        installer.runTool(installer.tools().hdiutil, {"detach", mountPoint}, kDetachTimeout);
    } catch (...) {
    }
}

} // namespace InstallerCore
