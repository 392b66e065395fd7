// The parts the toolkit runs on, and the one place the process reaches them from. A composition
// root builds a main queue, a desktop and a text engine and installs them together: the C entry
// points with the Qt backend, or a test with the test backend. Code that is handed a part uses
// that part; the rest (a label measuring its text, a layer timing its animation, a window finding
// its screen) asks the installed platform.
#pragma once

#include "Desktop.h"
#include "MainQueue.h"
#include "TextEngine.h"

namespace tk {

struct Platform {
    MainQueue& mainQueue;
    Desktop& desktop;
    TextEngine& textEngine;
    // An installed platform uninstalls itself when it goes.
    ~Platform();
};

// The installed platform, none before one is installed. Installing one makes it current; it
// stays owned by whoever installed it and must outlive its use.
const Platform* currentPlatform();
void setCurrentPlatform(const Platform* platform);
// The installed platform, for code that runs only once an entry point has installed one.
const Platform& platform();

} // namespace tk
