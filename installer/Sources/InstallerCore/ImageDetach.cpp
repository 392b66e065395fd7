/*
 * Runs the detach under a time limit and swallows every exception, as noexcept demands.
 */
#include "ImageDetach.h"

namespace InstallerCore {

void detachIgnoringOutcome(const SystemTools& tools, const std::string& mountPoint) noexcept {
    try {
        SystemCommand::run(tools.hdiutil, {"detach", mountPoint}, kDetachTimeout);
    } catch (...) {
    }
}

} // namespace InstallerCore
