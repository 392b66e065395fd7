// The few desktop facts the widgets ask for, read through the current platform.
#pragma once

#include "Color.h"
#include "View.h"

// Now on the media clock (seconds).
double BLMediaTime();
// The main screen's backing scale factor; 0 when there is no screen to ask.
double BLMainScreenScale();
// The scale a view draws at: its window's, else the main screen's, else 2.
double BLBackingScaleFactor(const tk::View& view);
// Whether the desktop's appearance is dark, asked afresh at every call.
bool BLIsDarkAppearance();
// Whether the desktop asks for higher contrast, asked afresh at every call.
bool BLPrefersHighContrast();
// The system's text colour for a view's appearance, for buttons given no text colour.
tk::Color BLSystemLabelColor(const tk::View& view);
