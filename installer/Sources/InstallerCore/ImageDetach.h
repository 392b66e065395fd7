// Detaching disk images where the outcome cannot change what the caller reports.
#pragma once

#include <string>

#include "SystemServices.h"

namespace InstallerCore {

// How long a detach of the disk image may take.
inline constexpr double kDetachTimeout = 30;

// Detaches whatever is attached at `mountPoint`, best effort: a detach that fails or overruns
// is ignored, for the caller has a failure of its own to report or finds out by what follows.
void detachIgnoringOutcome(const SystemTools& tools, const std::string& mountPoint) noexcept;

} // namespace InstallerCore
