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

// The switcher's room in the header: the content width less the refresh button and a gap.
inline constexpr double BLSwitcherRoom = BLPanelContentWidth - 28 - 8; // 344

// The accounts area shows at most 690 points; it scrolls only when the content is more than
// half a point taller, so rounding in measured heights never brings up a scroller.
inline constexpr double BLAccountsVisibleHeight(double contentHeight) {
    return contentHeight < BLPanelMaxAccountsHeight ? contentHeight : BLPanelMaxAccountsHeight;
}
inline constexpr bool BLAccountsAreaScrolls(double contentHeight) {
    return contentHeight - BLAccountsVisibleHeight(contentHeight) > 0.5;
}
