// Where the panel goes when it opens: centred under the status item, 6 points below it, kept 8
// points inside the visible area of its screen, flipped above the anchor when there is no room
// below. All rectangles are in global screen coordinates: origin at the bottom-left of the
// primary screen, y up.
#pragma once

#include <optional>
#include <vector>

#include "Geometry.h"

struct BLScreenArea {
    tk::Rect frame;
    tk::Rect visibleFrame; // the frame less the menu bar, panels and docks
};

struct BLPlacementInput {
    // The status item button's bounds in screen coordinates; none when the button has no window.
    std::optional<tk::Rect> buttonRect;
    // Index into screens of the screen holding the button's window, if known.
    std::optional<std::size_t> buttonScreen;
    tk::Point mouse;
    std::vector<BLScreenArea> screens; // in the platform's screen-list order
    std::optional<std::size_t> mainScreen;
    double statusBarThickness = 22;
    tk::Size panelSize;
};

inline constexpr double BLPanelGapBelowStatusItem = 6;
inline constexpr double BLPanelScreenMargin = 8;
inline constexpr double BLPanelMinAnchorWidth = 22;

// The first screen whose frame holds the point (left and bottom edges inside, right and top
// edges outside).
std::optional<std::size_t> BLScreenContainingPoint(const std::vector<BLScreenArea>& screens,
                                                   tk::Point point);

// The anchor the panel hangs from: the button's rectangle when it is usable, otherwise a
// stand-in under the menu bar of the screen the mouse is on, centred on the mouse's x.
tk::Rect BLPanelAnchor(const BLPlacementInput& input);

// The panel's frame (x, y, width, height) for the input.
tk::Rect BLPanelFrame(const BLPlacementInput& input);
