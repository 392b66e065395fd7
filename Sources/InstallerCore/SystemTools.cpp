/*
 * Fills the four tool paths from compile-time macros, in the struct's member order.
 */
#include "SystemServices.h"

namespace InstallerCore {

SystemTools SystemTools::production() {
    return SystemTools{BRIMLOCK_TOOL_HDIUTIL, BRIMLOCK_TOOL_DITTO, BRIMLOCK_TOOL_SPCTL,
                       BRIMLOCK_TOOL_OPEN};
}

} // namespace InstallerCore
