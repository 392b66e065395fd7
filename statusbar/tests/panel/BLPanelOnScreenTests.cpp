// The opened panel lies inside the visible area of its screen whatever its height, the screen's
// size and scale and the edge the tray sits on; what does not fit scrolls in the accounts area.
#include "BLPanelFixture.h"
#include "ScrollView.h"
#include "model/BLPanelMetrics.h"

namespace {

constexpr double kBar = 24; // the desktop bar holding the tray

enum class TrayEdge { Top, Bottom, Left };

struct ScreenCase {
    const char* name;
    tk::Size points; // the screen in points: pixels divided by the scale
    double scale;
};

struct PanelCase {
    const char* name;
    double height;    // on a screen with room for it
    bool hasAccounts; // the empty state has nothing to scroll and keeps its height
    BLDocument document;
};

// Accounts whose cards add up to 360 points (88 + 88 + 78 + 106): a 470-point panel.
BLDocument mediumAccounts() {
    const BLDocument empty = BLDocument::object();
    return BLDocument::array(
        {empty, empty, {{"windows", BLWindows(1)}}, {{"windows", BLWindows(2)}}});
}

// Cards of 672 points and the further-accounts note: the accounts area's 690-point cap, an
// 800-point panel.
BLDocument tallAccounts() {
    const BLDocument big = {
        {"windows", BLWindows(3)}, {"resetAvailable", 1}, {"resetCredits", BLCredits(4)}};
    const BLDocument medium = {{"windows", BLWindows(2)}};
    return BLDocument::array({big, big, medium, medium});
}

// A desktop whose bar is excluded from the visible area, and the tray icon on the bar: at the
// right end of a top or bottom bar, halfway down a left one.
struct Desktop {
    tk::Screen screen;
    tk::Rect icon;
};

Desktop desktopFor(const ScreenCase& s, TrayEdge edge) {
    const double w = s.points.width, h = s.points.height;
    const tk::Rect frame{0, 0, w, h};
    switch (edge) {
    case TrayEdge::Top:
        return {{"screen", frame, {0, 0, w, h - kBar}, s.scale}, {w - 26, h - kBar, 24, 24}};
    case TrayEdge::Bottom:
        return {{"screen", frame, {0, kBar, w, h - kBar}, s.scale}, {w - 26, 0, 24, 24}};
    case TrayEdge::Left:
        break;
    }
    return {{"screen", frame, {kBar, 0, w - kBar, h}, s.scale}, {0, h / 2 - 12, 24, 24}};
}

const char* edgeName(TrayEdge edge) {
    switch (edge) {
    case TrayEdge::Top:
        return "tray at the top";
    case TrayEdge::Bottom:
        return "tray at the bottom";
    case TrayEdge::Left:
        break;
    }
    return "tray at the left";
}

bool overlaps(const tk::Rect& a, const tk::Rect& b) {
    return !a.intersection(b).isEmpty();
}

class BLPanelOnScreen : public BLPanelTest {
protected:
    void placeTray(const Desktop& desktop) {
        platform.setScreens({desktop.screen});
        auto& item = *platform.statusItems().at(0);
        item.window()->setFrame(desktop.icon);
        item.buttonFrame = {0, 0, desktop.icon.width(), desktop.icon.height()};
        platform.moveMouse({desktop.icon.midX(), desktop.icon.midY()});
    }
};

} // namespace

TEST_F(BLPanelOnScreen, EveryPlacementLiesInsideTheVisibleArea) {
    const ScreenCase screens[] = {
        {"1440x900", {1440, 900}, 1},
        {"1366x768", {1366, 768}, 1},
        {"1280x400", {1280, 400}, 1},
        {"1440x900 at scale 2", {720, 450}, 2},
    };
    const PanelCase panels[] = {
        {"206", 206, false, BLDocument::object()},
        {"470", 470, true, {{"accounts", mediumAccounts()}}},
        {"800", 800, true, {{"accounts", tallAccounts()}, {"moreAccounts", 1}}},
    };
    for (const ScreenCase& s : screens) {
        for (TrayEdge edge : {TrayEdge::Top, TrayEdge::Bottom, TrayEdge::Left}) {
            for (const PanelCase& p : panels) {
                SCOPED_TRACE(std::string(s.name) + ", " + edgeName(edge) + ", panel " + p.name);
                const Desktop desktop = desktopFor(s, edge);
                placeTray(desktop);
                update(p.document);
                open();
                ASSERT_TRUE(controller->isPanelVisible());

                const tk::Rect frame = inspect(controller).panel()->frame();
                const tk::Rect& visible = desktop.screen.visibleFrame;
                EXPECT_GE(frame.minX(), visible.minX() + 8);
                EXPECT_LE(frame.maxX(), visible.maxX() - 8);
                EXPECT_GE(frame.minY(), visible.minY());
                EXPECT_LE(frame.maxY(), visible.maxY());
                EXPECT_FALSE(overlaps(frame, desktop.icon)) << "the panel covers the tray icon";
                EXPECT_DOUBLE_EQ(root().frame().height(), frame.height());

                // Shortened only when the screen cannot show it beside the icon, and then the
                // accounts scroll through all of their content.
                const double below = desktop.icon.minY() - 6 - (visible.minY() + 8);
                const double above = visible.maxY() - (desktop.icon.maxY() + 6);
                if (!p.hasAccounts || p.height <= std::max(below, above)) {
                    EXPECT_DOUBLE_EQ(frame.height(), p.height);
                } else {
                    EXPECT_LT(frame.height(), p.height);
                    const double content = p.height - 60 - 50 + (p.height == 800 ? 10 : 0);
                    auto scroll = inspect(controller).accountsScroll();
                    EXPECT_TRUE(scroll) << "a shortened panel scrolls its accounts";
                    if (scroll) {
                        EXPECT_DOUBLE_EQ(scroll->frame().height(), frame.height() - 60 - 50);
                        EXPECT_DOUBLE_EQ(scroll->documentView()->frame().height(), content);
                    }
                }
                controller->closePanel();
            }
        }
    }
}

TEST_F(BLPanelOnScreen, OpenPanelGrowingPastTheScreenScrollsAndStaysOnScreen) {
    // 200 compact accounts under a top tray on a 1366 × 768 screen.
    const Desktop desktop = desktopFor({"1366x768", {1366, 768}, 1}, TrayEdge::Top);
    placeTray(desktop);
    update(BLDocument::object());
    open();
    const tk::Rect before = inspect(controller).panel()->frame();

    BLDocument accounts = BLDocument::array();
    for (int i = 0; i < 200; ++i) {
        std::string id(1, 'a');
        id += std::to_string(i);
        accounts.push_back({{"id", id}, {"windows", BLWindows(1)}});
    }
    update({{"layout", "Compact"}, {"accounts", accounts}});

    const tk::Rect after = inspect(controller).panel()->frame();
    EXPECT_DOUBLE_EQ(after.maxY(), before.maxY()) << "the top edge stays";
    EXPECT_DOUBLE_EQ(after.minY(), desktop.screen.visibleFrame.minY() + 8);
    EXPECT_DOUBLE_EQ(root().frame().height(), after.height());
    auto scroll = inspect(controller).accountsScroll();
    ASSERT_NE(scroll, nullptr);
    EXPECT_DOUBLE_EQ(scroll->frame().height(), after.height() - 60 - 50);
}
