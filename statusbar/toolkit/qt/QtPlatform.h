// The real backend: Qt's event loop as the main queue, a desktop of QScreen screens, QCursor, a
// tray status item and frameless tool windows as panels, and Qt's font engine for text.
#pragma once

#include "../Platform.h"

namespace tk::qt {

// Makes the Qt platform current unless a platform already is, and returns the current one.
// Uses the process's QGuiApplication (its thread becomes the UI thread) when there is one;
// otherwise starts a UI thread that creates a QApplication and runs its event loop. Returns null
// when no UI can be started (for example, no display).
const Platform* ensureUiPlatform();

} // namespace tk::qt
