/*
 * Turns a reading of the desktop into the panel's frame and its height limit. BLPlacementInputFrom
 * does the reading; the other public functions are arithmetic on its result, so they need no live
 * desktop. BLPanelFrame and the height limit start alike: they choose an anchor, look up the
 * visible area at the middle of its bottom edge, and work from those two rectangles. Screens are
 * named by index into input.screens, which ties each index to the list it was read with.
 */
#include "BLPanelPlacement.h"

#include <algorithm>
#include <cmath>

#include "Desktop.h"
#include "StatusItem.h"

namespace {

std::optional<std::size_t> indexOf(const std::vector<tk::Screen>& screens,
                                   const std::optional<tk::Screen>& screen) {
    if (!screen)
        return std::nullopt;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (screens[i] == *screen)
            return i;
    }
    return std::nullopt;
}

// The screen holding the middle of the button; none without a button.
std::optional<tk::Screen> buttonScreen(const std::vector<tk::Screen>& screens,
                                       const std::optional<tk::Rect>& button) {
    if (!button)
        return std::nullopt;
    // One point decides, so a button that overlaps two screens still belongs to only one.
    const tk::Point middle{button->midX(), button->midY()};
    for (const tk::Screen& screen : screens) {
        if (screen.frame.contains(middle))
            return screen;
    }
    return std::nullopt;
}

} // namespace

BLPlacementInput BLPlacementInputFrom(const tk::Desktop& desktop, const tk::StatusItem* statusItem,
                                      tk::Size panelSize) {
    // Read once: input.screens is filled in this order, so an index found in this copy is valid
    // there too.
    const std::vector<tk::Screen> screens = desktop.screens();
    BLPlacementInput input;
    for (const tk::Screen& screen : screens)
        input.screens.push_back({screen.frame, screen.visibleFrame});
    if (statusItem) {
        input.buttonRect = statusItem->buttonRectOnScreen();
        input.buttonScreen = indexOf(screens, buttonScreen(screens, input.buttonRect));
    }
    input.mouse = desktop.mouseLocation();
    input.mainScreen = indexOf(screens, desktop.mainScreen());
    input.statusBarThickness = desktop.statusBarThickness();
    input.panelSize = panelSize;
    return input;
}

std::optional<std::size_t> BLScreenContainingPoint(const std::vector<BLScreenArea>& screens,
                                                   tk::Point point) {
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (screens[i].frame.contains(point))
            return i;
    }
    return std::nullopt;
}

tk::Rect BLPanelAnchor(const BLPlacementInput& input) {
    const tk::Rect anchor = input.buttonRect.value_or(tk::Rect{});
    const auto mouseScreen = BLScreenContainingPoint(input.screens, input.mouse);
    // Only two known and different screens disagree; when either is unknown, the button's
    // rectangle can still be used.
    const bool screensAgree =
        !mouseScreen || !input.buttonScreen || *mouseScreen == *input.buttonScreen;
    if (anchor.width() > 0.5 && anchor.height() > 0.5 && screensAgree)
        return anchor;

    const double width = std::max(anchor.width(), BLPanelMinAnchorWidth);
    const double height = std::max(input.statusBarThickness, anchor.height());
    std::optional<std::size_t> reference = mouseScreen;
    if (!reference)
        reference = input.buttonScreen;
    if (!reference)
        reference = input.mainScreen;
    // mainScreen comes from the caller's input, so the index is checked before use.
    const bool known = reference && *reference < input.screens.size();
    const double bottom = known ? input.screens[*reference].visibleFrame.maxY() : input.mouse.y;
    return {input.mouse.x - width / 2, bottom, width, height};
}

std::optional<tk::Rect> BLVisibleAreaAt(const BLPlacementInput& input, tk::Point point) {
    std::optional<std::size_t> screen = BLScreenContainingPoint(input.screens, point);
    if (!screen)
        screen = input.mainScreen;
    if (!screen || *screen >= input.screens.size())
        return std::nullopt;
    return input.screens[*screen].visibleFrame;
}

namespace {

// The panel's frame as it hangs from the anchor, 6 points below it, or above it when its bottom
// would come within 8 points of the visible area's bottom.
tk::Rect hangingFrame(const tk::Rect& anchor, tk::Size size,
                      const std::optional<tk::Rect>& visible) {
    // With y up, a frame's y is its bottom edge: an anchor bottom of 1000 and a height of 400 give
    // 594. If the visible area starts at 600, 594 is under 608 and the panel flips above.
    double y = anchor.minY() - size.height - BLPanelGapBelowStatusItem;
    if (visible && y < visible->minY() + BLPanelScreenMargin)
        y = anchor.maxY() + BLPanelGapBelowStatusItem;
    return {anchor.midX() - size.width / 2, y, size.width, size.height};
}

} // namespace

tk::Rect BLPanelFrame(const BLPlacementInput& input) {
    const tk::Rect anchor = BLPanelAnchor(input);
    const auto visible = BLVisibleAreaAt(input, {anchor.midX(), anchor.minY()});
    const tk::Rect frame = hangingFrame(anchor, input.panelSize, visible);
    // Without a visible area there is nothing to move the frame into, so it stays where it hangs.
    return visible ? BLPanelFrameInside(frame, *visible) : frame;
}

tk::Rect BLPanelFrameInside(const tk::Rect& frame, const tk::Rect& visible) {
    // The order decides which margin wins. For a width of 420 in an area from 0 to 400, max gives
    // at least 8, then min gives -28, so the right edge lands at 392.
    double x = std::max(frame.minX(), visible.minX() + BLPanelScreenMargin);
    x = std::min(x, visible.maxX() - frame.width() - BLPanelScreenMargin);
    double y = std::max(frame.minY(), visible.minY());
    y = std::min(y, visible.maxY() - frame.height());
    return {x, y, frame.width(), frame.height()};
}

double BLPanelHeightLimit(const tk::Rect& anchor, const tk::Rect& visible) {
    const double bottom = visible.minY() + BLPanelScreenMargin;
    // For an area from 0 to 1000 and an anchor bottom at 1000, this is 994 - 8 = 986. The min
    // keeps an anchor far above the area from adding room that is not visible.
    const double below =
        std::min(anchor.minY() - BLPanelGapBelowStatusItem, visible.maxY()) - bottom;
    const double above =
        visible.maxY() - std::max(anchor.maxY() + BLPanelGapBelowStatusItem, visible.minY());
    const double beside = std::max(below, above);
    // Rounding down keeps the limit within the room. In an area from 0 to 400 with an anchor from
    // 190 to 212, the sides offer 176 and 182, both under 206, so the limit is 392.
    return std::floor(beside >= BLPanelSmallestHeight ? beside : visible.maxY() - bottom);
}

// Uses the same anchor and lookup point as BLPanelFrame; keep them in step, or the limit could
// describe another screen. It does not depend on panelSize, so it can be asked before the size is
// known.
std::optional<double> BLPanelHeightLimit(const BLPlacementInput& input) {
    const tk::Rect anchor = BLPanelAnchor(input);
    const auto visible = BLVisibleAreaAt(input, {anchor.midX(), anchor.minY()});
    if (!visible)
        return std::nullopt;
    return BLPanelHeightLimit(anchor, *visible);
}
