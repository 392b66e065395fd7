// Fixed geometry of the drop-down panel, in points. The panel's views are flipped: origin at the
// top-left, y down.
#pragma once

inline constexpr double BLPanelWidth = 420;
inline constexpr double BLPanelSideMargin = 20;
inline constexpr double BLPanelContentWidth = BLPanelWidth - 2 * BLPanelSideMargin; // 380
inline constexpr double BLPanelHeaderHeight = 60;
inline constexpr double BLPanelFooterHeight = 50;
inline constexpr double BLPanelMaxHeight = 800;
inline constexpr double BLPanelMinAccountsHeight = 80;
inline constexpr double BLPanelMaxAccountsHeight =
    BLPanelMaxHeight - BLPanelHeaderHeight - BLPanelFooterHeight > BLPanelMinAccountsHeight
        ? BLPanelMaxHeight - BLPanelHeaderHeight - BLPanelFooterHeight
        : BLPanelMinAccountsHeight; // 690
inline constexpr double BLPanelEmptyAccountsHeight = 96;
inline constexpr double BLPanelCornerRadius = 10;
inline constexpr int BLPanelMaxCards = 4;
inline constexpr double BLMaxPlanBadgeWidth = 148;

// The switcher's room in the header: the content width less the refresh button and a gap.
inline constexpr double BLSwitcherRoom = BLPanelContentWidth - 28 - 8; // 344

// The shortest panel: the empty state, whose accounts area does not scroll.
inline constexpr double BLPanelSmallestHeight =
    BLPanelHeaderHeight + BLPanelEmptyAccountsHeight + BLPanelFooterHeight; // 206

// The accounts area's largest height in a panel no taller than panelHeightLimit (what the
// screen can show): at most 690 and never under 80 points.
inline constexpr double BLAccountsHeightLimit(double panelHeightLimit) {
    const double room = panelHeightLimit - BLPanelHeaderHeight - BLPanelFooterHeight;
    return room < BLPanelMinAccountsHeight   ? BLPanelMinAccountsHeight
           : room > BLPanelMaxAccountsHeight ? BLPanelMaxAccountsHeight
                                             : room;
}

// The accounts area shows at most limit points; it scrolls only when the content is more than
// half a point taller, so rounding in measured heights never brings up a scroller.
inline constexpr double BLAccountsVisibleHeight(double contentHeight,
                                                double limit = BLPanelMaxAccountsHeight) {
    return contentHeight < limit ? contentHeight : limit;
}
inline constexpr bool BLAccountsAreaScrolls(double contentHeight,
                                            double limit = BLPanelMaxAccountsHeight) {
    return contentHeight - BLAccountsVisibleHeight(contentHeight, limit) > 0.5;
}
