#include "SystemServices.h"

#include "InstallLocation.h"

namespace InstallerCore {

// The tools installed beside the helper, wherever its tree was installed or moved.
SystemTools SystemTools::production() {
    return SystemTools{
        Support::installedPath(BRIMLOCK_TOOL_HDIUTIL), Support::installedPath(BRIMLOCK_TOOL_DITTO),
        Support::installedPath(BRIMLOCK_TOOL_SPCTL), Support::installedPath(BRIMLOCK_TOOL_OPEN)};
}

} // namespace InstallerCore
