// Mouse and key events as views receive them. Mouse locations are in the window's coordinates
// (origin at the bottom-left of its content, y up); views convert with View::convertFromWindow.
#pragma once

#include "Geometry.h"

namespace tk {

class Window;

enum class MouseEventType {
    LeftDown,
    LeftUp,
    RightDown,
    RightUp,
    OtherDown,
    OtherUp,
    LeftDragged,
    Moved,
    Entered,
    Exited,
    ScrollWheel,
};

struct MouseEvent {
    MouseEventType type = MouseEventType::LeftDown;
    Point locationInWindow;
    // The window the event belongs to; none for events outside the application's windows.
    Window* window = nullptr;
    Point locationOnScreen; // global coordinates, y up
    int clickCount = 1;
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false; // trackpads: deltas in points rather than lines
    double timestamp = 0;                   // media time

    bool isMouseDown() const {
        return type == MouseEventType::LeftDown || type == MouseEventType::RightDown ||
               type == MouseEventType::OtherDown;
    }
};

// The keys the panel's keyboard model knows; every other key is `Other`.
enum class Key { Tab, Left, Right, Up, Down, Space, Return, Escape, Other };

struct KeyEvent {
    Key key = Key::Other;
    bool shift = false;
};

} // namespace tk
