// Which Qt platform the library's own application starts on. Qt aborts the whole process when
// the platform it is told to use cannot start, so the route is chosen here, before Qt is asked,
// from what can actually be reached.
#pragma once

#include <optional>
#include <string>

namespace tk::qt {

// The platform (a -platform argument, options included), or none when no display can be
// reached by any route Qt would take. QT_QPA_PLATFORM, when set, names the candidates in order;
// otherwise X11 comes before Wayland. A Wayland candidate is served through the session's
// X server (XWayland) when one answers: a Wayland client cannot place its own windows, and
// the panel must hang under its status item.
std::optional<std::string> chooseOwnPlatform();

// Whether the running application is served through XWayland inside a Wayland session: there
// the X server sees input only over X11 windows, and the panel needs Wayland's help.
bool servedThroughXWayland();

} // namespace tk::qt
