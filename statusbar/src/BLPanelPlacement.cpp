#include "BLPanelPlacement.h"

#include <algorithm>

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
    const bool known = reference && *reference < input.screens.size();
    const double bottom = known ? input.screens[*reference].visibleFrame.maxY() : input.mouse.y;
    return {input.mouse.x - width / 2, bottom, width, height};
}

tk::Rect BLPanelFrame(const BLPlacementInput& input) {
    const tk::Rect anchor = BLPanelAnchor(input);
    const double width = input.panelSize.width;
    const double height = input.panelSize.height;
    double x = anchor.midX() - width / 2;
    double y = anchor.minY() - height - BLPanelGapBelowStatusItem;

    std::optional<std::size_t> clampScreen =
        BLScreenContainingPoint(input.screens, {anchor.midX(), anchor.minY()});
    if (!clampScreen)
        clampScreen = input.mainScreen;
    if (clampScreen && *clampScreen < input.screens.size()) {
        const tk::Rect& visible = input.screens[*clampScreen].visibleFrame;
        x = std::max(x, visible.minX() + BLPanelScreenMargin);
        // The right margin wins on a screen too narrow for both.
        x = std::min(x, visible.maxX() - width - BLPanelScreenMargin);
        if (y < visible.minY() + BLPanelScreenMargin)
            y = anchor.maxY() + BLPanelGapBelowStatusItem;
    }
    return {x, y, width, height};
}
