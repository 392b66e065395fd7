/*
 * Hands the placement functions made-up screens, buttons and pointers and compares the rectangles
 * they return with worked-out ones. Coordinates grow upwards, so the top of a visible area is the
 * lower edge of its menu bar and a panel hangs at smaller y values. Most tests fill a
 * BLPlacementInput by hand; the last has one read from a stub desktop and status item, then places
 * a panel with it. The numbers that recur are a gap of 6 to the anchor and a margin of 8 at the
 * sides.
 */
#include "model/BLPanelPlacement.h"

#include <gtest/gtest.h>

#include "Desktop.h"
#include "StatusItem.h"

namespace {

// A 1440 × 900 screen with a 24-point menu bar at the top.
BLScreenArea laptop() {
    return {{0, 0, 1440, 900}, {0, 0, 1440, 876}};
}
// A second screen to the right of the first.
BLScreenArea external() {
    // Starts at x = 1440, exactly where the laptop ends, so the shared edge tests which screen
    // owns a boundary point.
    return {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1056}};
}

// All that placement reads of a desktop: screens and a pointer. It makes no windows.
class PlacementDesktop final : public tk::Desktop {
public:
    // The order matters: the input test expects the laptop as main screen because it is index 0.
    std::vector<tk::Screen> screenList{{"laptop", laptop().frame, laptop().visibleFrame, 2},
                                       {"external", external().frame, external().visibleFrame, 1}};
    tk::Point pointer;
    std::vector<tk::Screen> screens() const override { return screenList; }
    tk::Point mouseLocation() const override { return pointer; }
    bool isDarkAppearance() const override { return false; }
    std::shared_ptr<tk::Window> createPanel(const tk::Rect&) override { return nullptr; }
    std::shared_ptr<tk::StatusItem> createStatusItem() override { return nullptr; }
};

// Reports a fixed button rectangle, so a test sets where the icon is without a window behind it.
class ButtonAt final : public tk::StatusItem {
public:
    explicit ButtonAt(std::optional<tk::Rect> rect) : rect_(rect) {}
    std::optional<tk::Rect> buttonRectOnScreen() const override { return rect_; }

private:
    std::optional<tk::Rect> rect_;
};

} // namespace

// The button's middle is x = 1422, so a centred panel would reach 1632. It is pushed left until
// its right edge is at 1432.
TEST(BLPanelPlacement, StatusItemAtTheRightEdgeKeepsTheMargin) {
    BLPlacementInput input;
    input.buttonRect = tk::Rect{1410, 876, 24, 24};
    input.buttonScreen = 0;
    input.mouse = {1420, 890};
    input.screens = {laptop()};
    input.mainScreen = 0;
    input.panelSize = {420, 206};

    const tk::Rect frame = BLPanelFrame(input);
    EXPECT_DOUBLE_EQ(frame.maxX(), 1440 - 8);
    EXPECT_DOUBLE_EQ(frame.maxY(), 876 - 6);
    EXPECT_EQ(frame.size, (tk::Size{420, 206}));
}

// The middle, 700 + 12 = 712, leaves 210 points free on both sides, so no clamping interferes with
// the centring.
TEST(BLPanelPlacement, CentredUnderTheStatusItemWhenThereIsRoom) {
    BLPlacementInput input;
    input.buttonRect = tk::Rect{700, 876, 24, 24};
    input.buttonScreen = 0;
    input.mouse = {710, 890};
    input.screens = {laptop()};
    input.mainScreen = 0;
    input.panelSize = {420, 300};

    const tk::Rect frame = BLPanelFrame(input);
    EXPECT_DOUBLE_EQ(frame.midX(), 712);
    EXPECT_DOUBLE_EQ(frame.minY(), 876 - 6 - 300);
}

// The button is on screen 0 but the pointer is on screen 1, and the pointer's screen wins. The
// anchor keeps the button's width of 24, takes its middle from the pointer's x and sits on top of
// that screen's visible area at 1056.
TEST(BLPanelPlacement, MouseOnTheOtherScreenAnchorsUnderItsMenuBar) {
    BLPlacementInput input;
    input.buttonRect = tk::Rect{1410, 876, 24, 24};
    input.buttonScreen = 0;
    input.mouse = {2400, 1070};
    input.screens = {laptop(), external()};
    input.mainScreen = 0;
    input.panelSize = {420, 206};

    const tk::Rect anchor = BLPanelAnchor(input);
    EXPECT_DOUBLE_EQ(anchor.midX(), 2400);
    EXPECT_DOUBLE_EQ(anchor.minY(), 1056);
    EXPECT_DOUBLE_EQ(anchor.width(), 24);

    const tk::Rect frame = BLPanelFrame(input);
    EXPECT_DOUBLE_EQ(frame.midX(), 2400);
    EXPECT_DOUBLE_EQ(frame.maxY(), 1056 - 6);
}

// Without a button rectangle the anchor is a 22-point square centred on the pointer's x: 300 - 11
// = 289. Its y is the top of the visible area, or the pointer's own y when there are no screens.
// The anchor itself is not clamped, hence x = -61 for a pointer at -50.
TEST(BLPanelPlacement, FallbackAnchorWithoutAButtonWindow) {
    struct Case {
        const char* name;
        std::vector<BLScreenArea> screens;
        std::optional<std::size_t> main;
        tk::Point mouse;
        tk::Rect expectedAnchor;
    };
    const Case cases[] = {
        {"mouse screen", {laptop(), external()}, 0, {300, 500}, {289, 876, 22, 22}},
        {"mouse off every screen uses the main one", {laptop()}, 0, {-50, 500}, {-61, 876, 22, 22}},
        {"no screen at all", {}, std::nullopt, {300, 500}, {289, 500, 22, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BLPlacementInput input;
        input.mouse = c.mouse;
        input.screens = c.screens;
        input.mainScreen = c.main;
        input.panelSize = {420, 206};
        EXPECT_EQ(BLPanelAnchor(input), c.expectedAnchor);
    }
}

// Below the bar, y is 876 - 6 - 206 = 664. The flipped panel starts at 24 + 6 = 30; one 470 high
// would then reach 500 on a 400-point screen, so it drops to y = -70. When the height cannot fit,
// the panel's top meets the visible top, the gap is given up and the overflow goes off the bottom.
TEST(BLPanelPlacement, ClampsAndFlips) {
    struct Case {
        const char* name;
        BLScreenArea screen;
        tk::Rect button;
        tk::Size panel;
        tk::Rect expected;
    };
    const Case cases[] = {
        {"left edge", laptop(), {0, 876, 24, 24}, {420, 206}, {8, 664, 420, 206}},
        {"too narrow: the right margin wins",
         {{0, 0, 300, 900}, {0, 0, 300, 876}},
         {100, 876, 24, 24},
         {420, 206},
         {300 - 420 - 8, 664, 420, 206}},
        // Status item at the bottom of the screen: no room below, so the panel opens above.
        {"flips above",
         {{0, 0, 1440, 900}, {0, 24, 1440, 876}},
         {700, 0, 24, 24},
         {420, 206},
         {502, 30, 420, 206}},
        // Flipped above a bottom item, the panel would pass the top: it moves down into view.
        {"flipped, kept under the top",
         {{0, 0, 1440, 400}, {0, 24, 1440, 376}},
         {700, 0, 24, 24},
         {420, 470},
         {502, 400 - 470, 420, 470}},
        {"taller than the screen: the top edge stays in view",
         {{0, 0, 1366, 768}, {0, 0, 1366, 744}},
         {700, 744, 24, 24},
         {420, 800},
         {502, 744 - 800, 420, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BLPlacementInput input;
        input.buttonRect = c.button;
        input.buttonScreen = 0;
        input.mouse = {c.button.midX(), c.button.midY()};
        input.screens = {c.screen};
        input.mainScreen = 0;
        input.panelSize = c.panel;
        EXPECT_EQ(BLPanelFrame(input), c.expected);
    }
}

// The limit is the larger of two rooms: below the anchor less 6 and 8, or above it less 6. For the
// item at y = 213 that is 199 against 207. Fractions are cut off: 700.5 - 14 = 686.5 gives 686. If
// neither side can hold the empty panel's 206 points, the limit is the whole visible height less
// 8.
TEST(BLPanelPlacement, HeightLimitIsTheRoomBesideTheAnchor) {
    struct Case {
        const char* name;
        tk::Rect anchor;
        tk::Rect visible;
        double expected;
    };
    const Case cases[] = {
        {"below a top item: down to 8 above the bottom",
         {700, 744, 24, 24},
         {0, 0, 1366, 744},
         744 - 6 - 8},
        {"above a bottom item: up to the top", {700, 0, 24, 24}, {0, 24, 1440, 876}, 900 - 30},
        {"the larger side of an item halfway up", {0, 213, 24, 24}, {24, 0, 696, 450}, 450 - 243},
        {"whole points", {0, 700.5, 24, 24}, {0, 0, 1440, 900}, 686},
        // 174 below and 182 above: not even the empty panel fits beside the item.
        {"no room beside: the whole area", {0, 188, 24, 24}, {24, 0, 1256, 400}, 400 - 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(BLPanelHeightLimit(c.anchor, c.visible), c.expected);
    }
    EXPECT_EQ(BLPanelHeightLimit(BLPlacementInput{}), std::nullopt) << "no screen, no limit";
}

// Half-open bounds give a point on a shared edge exactly one owner: x = 1440 belongs to the second
// screen, while y = 900 is already above the laptop.
TEST(BLPanelPlacement, ScreenContainingPointIncludesOnlyLeftAndBottomEdges) {
    const std::vector<BLScreenArea> screens = {laptop(), external()};
    EXPECT_EQ(BLScreenContainingPoint(screens, {0, 0}), 0u);
    EXPECT_EQ(BLScreenContainingPoint(screens, {1440, 10}), 1u);
    EXPECT_EQ(BLScreenContainingPoint(screens, {1439.5, 900}), std::nullopt);
}

// The button's middle is (2400, 1068), on the second screen together with the pointer, so the
// panel's left edge is 2400 - 210 = 2190.
TEST(BLPanelPlacement, InputFromTheDesktopAndTheStatusItem) {
    PlacementDesktop desktop;
    desktop.pointer = {2400, 1070};
    const ButtonAt onExternal(tk::Rect{2388, 1056, 24, 24});
    const BLPlacementInput input = BLPlacementInputFrom(desktop, &onExternal, {420, 206});
    ASSERT_EQ(input.screens.size(), 2u);
    EXPECT_EQ(input.screens[1].visibleFrame, external().visibleFrame);
    EXPECT_EQ(input.buttonScreen, 1u);
    EXPECT_EQ(input.mainScreen, 0u) << "the first screen when no window is key";
    EXPECT_EQ(input.mouse, desktop.pointer);
    EXPECT_DOUBLE_EQ(input.statusBarThickness, 22);
    EXPECT_EQ(BLPanelFrame(input), (tk::Rect{2190, 1056 - 6 - 206, 420, 206}));

    struct Case {
        const char* name;
        std::optional<tk::Rect> button; // none: no status item at all
        std::optional<std::size_t> buttonScreen;
    };
    // A button at x = 1430 has its corner on the laptop but its middle at 1442, so it counts as on
    // the second screen.
    const Case cases[] = {
        {"on the laptop's bar", tk::Rect{1400, 876, 24, 24}, 0},
        {"the middle decides, not the corner", tk::Rect{1430, 876, 24, 24}, 1},
        {"off every screen", tk::Rect{-100, 876, 24, 24}, std::nullopt},
        {"no status item", std::nullopt, std::nullopt},
    };
    // The pointer stays on the second screen throughout, so the differing results come from the
    // button alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ButtonAt item(c.button);
        const BLPlacementInput read =
            BLPlacementInputFrom(desktop, c.button ? &item : nullptr, {420, 206});
        EXPECT_EQ(read.buttonRect, c.button);
        EXPECT_EQ(read.buttonScreen, c.buttonScreen);
    }
}
