// Where the panel goes when it opens: centred under the status item, 6 points below it, kept 8
// points inside the visible area of its screen, flipped above the anchor when there is no room
// below, and never taller than the screen can show. All rectangles are in global screen
// coordinates: origin at the bottom-left of the primary screen, y up.
#pragma once

#include <optional>
#include <vector>

#include "BLPanelMetrics.h"
#include "Geometry.h"

namespace tk {
class Desktop;
class StatusItem;
} // namespace tk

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

// What the desktop says now for a panel of panelSize: its screens, pointer, main screen and
// status bar, and where the status item's button is (none without a status item).
BLPlacementInput BLPlacementInputFrom(const tk::Desktop& desktop, const tk::StatusItem* statusItem,
                                      tk::Size panelSize);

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

// The visible area of the screen holding the point, else of the main screen; none without
// screens.
std::optional<tk::Rect> BLVisibleAreaAt(const BLPlacementInput& input, tk::Point point);

// The panel's frame (x, y, width, height) for the input: under the anchor, or above it when
// there is no room below, and always moved inside the visible area (BLPanelFrameInside).
tk::Rect BLPanelFrame(const BLPlacementInput& input);

// The frame moved into the visible area: 8 points inside its left and right edges (the right
// margin wins on a screen too narrow for both), and between its bottom and top edges (the top
// wins on one too short, so the header stays in view).
tk::Rect BLPanelFrameInside(const tk::Rect& frame, const tk::Rect& visible);

// The tallest panel, in whole points, that the visible area shows whole beside the anchor:
// the larger of the room below it (to 8 points above the bottom, where the panel would flip)
// and the room above it. When even the smallest panel (the empty state) fits on neither side,
// the panel may cover the anchor's row: then the whole visible area less the bottom margin.
double BLPanelHeightLimit(const tk::Rect& anchor, const tk::Rect& visible);

// The same limit for the panel as the input would place it; none without screens.
std::optional<double> BLPanelHeightLimit(const BLPlacementInput& input);
