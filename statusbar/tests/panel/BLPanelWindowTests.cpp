/*
 * Opens the real panel controller on a simulated platform and checks where the panel lands and
 * what closes it. Tests move the pointer, click, change the active application or advance the
 * clock, then look at visibility, the panel's frame, the recorded callbacks and the dismissal
 * watchers. Those watchers belong to an open panel: opening installs them and closing removes
 * them. Where an event may leave queued work, the test runs that work before looking.
 */
#include "BLPanelFixture.h"
#include "views/BLPillButton.h"

namespace {

class BLPanelWindow : public BLPanelTest {
protected:
    tk::testing::TestStatusItem& item() { return *platform.statusItems().at(0); }
    // Not the opposite of noWatchers(): if some watchers are on and others off, both return false,
    // so a half-finished install or removal fails either check.
    bool watchersInstalled() const {
        const auto watchers = inspect(controller).dismissalWatchers();
        return std::all_of(watchers.begin(), watchers.end(), [](bool on) { return on; });
    }
    bool noWatchers() const {
        const auto watchers = inspect(controller).dismissalWatchers();
        return std::none_of(watchers.begin(), watchers.end(), [](bool on) { return on; });
    }
    // Returns the first button with this title, or null. Callers dereference the result at once,
    // so the panel must be open and showing that title.
    BLPillButton* button(const std::string& title) {
        for (BLPillButton* b : findAll<BLPillButton>(root()))
            if (b->title() == title)
                return b;
        return nullptr;
    }
    // The visible area loses 24 points at the top for the menu bar: a 900-point screen ends at
    // 876.
    static tk::Screen screen(const char* name, tk::Rect frame) {
        return {name, frame, {frame.minX(), frame.minY(), frame.width(), frame.height() - 24}, 2};
    }
};

} // namespace

TEST_F(BLPanelWindow, OpensUnderTheStatusItemAtTheRightEdge) {
    // The status item's button in the far right of the menu bar of a 1440-point screen.
    item().window()->setFrame({1440 - 26, 876, 24, 24});
    // The window carries the position on screen; the button fills it from its origin.
    item().buttonFrame = {0, 0, 24, 24};
    update(BLDocument::object());
    open();
    ASSERT_TRUE(controller->isPanelVisible());
    const tk::Rect button = *item().buttonRectOnScreen();
    const tk::Rect frame = inspect(controller).panel()->frame();
    // Centred under the button's middle at 1426 the panel would reach 1636, so the right margin
    // decides instead.
    EXPECT_DOUBLE_EQ(frame.maxX(), 1440 - 8);
    EXPECT_DOUBLE_EQ(frame.maxY(), button.minY() - 6);
    EXPECT_EQ(frame.size, (tk::Size{420, 206}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"onShow"}));
    EXPECT_TRUE(watchersInstalled());
}

TEST_F(BLPanelWindow, MouseOnAnotherScreenPlacesThePanelThere) {
    platform.setScreens(
        {screen("left", {0, 0, 1440, 900}), screen("right", {1440, 0, 1920, 1080})});
    // The click came through the status item's copy in the other screen's menu bar: the pointer
    // is there, the button's window is not.
    update(BLDocument::object());
    // The pointer must be in place before the toggle, as opening reads it. At y = 1070 it is
    // inside the right screen's bar, which spans 1056 to 1080.
    platform.moveMouse({2000, 1070});
    controller->togglePanel();
    const tk::Rect frame = inspect(controller).panel()->frame();
    EXPECT_DOUBLE_EQ(frame.midX(), 2000);
    EXPECT_DOUBLE_EQ(frame.maxY(), 1080 - 24 - 6);
}

// With no button to measure, the pointer gives the x position and the bar's lower edge, 900 - 24 =
// 876, gives the height to hang from.
TEST_F(BLPanelWindow, WithoutAButtonWindowThePanelHangsUnderTheMouse) {
    item().hasWindow = false;
    update(BLDocument::object());
    platform.moveMouse({500, 890});
    controller->togglePanel();
    const tk::Rect frame = inspect(controller).panel()->frame();
    EXPECT_DOUBLE_EQ(frame.midX(), 500);
    EXPECT_DOUBLE_EQ(frame.maxY(), 900 - 24 - 6);
}

// The icon lies outside the panel, so one click could count both as an outside click and as a
// toggle. If both took effect, the panel would close and open again. The second click shows that
// the toggle still works afterwards.
TEST_F(BLPanelWindow, StatusItemClickClosesOnceWithoutReopening) {
    open();
    platform.clickStatusItem();
    platform.runPending();
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_TRUE(noWatchers());
    EXPECT_EQ(calls(), (std::vector<std::string>{"onShow"}));
    platform.clickStatusItem();
    platform.runPending();
    EXPECT_TRUE(controller->isPanelVisible());
}

TEST_F(BLPanelWindow, OutsideClicksCloseInsideClicksDoNot) {
    auto hostWindow = platform.addApplicationWindow({100, 100, 300, 300});
    struct Case {
        const char* name;
        // A function rather than a point, because the panel's frame is known only after the loop
        // has opened it.
        std::function<tk::Point()> where;
        bool closes;
    };
    const Case cases[] = {
        {"inside the panel",
         [&] {
             const tk::Rect f = inspect(controller).panel()->frame();
             return tk::Point{f.midX(), f.midY()};
         },
         false},
        {"a host application window",
         [] {
             return tk::Point{150, 150};
         },
         true},
        {"another application",
         [] {
             return tk::Point{1000, 100};
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        ASSERT_TRUE(controller->isPanelVisible());
        platform.click(c.where());
        platform.runPending();
        EXPECT_EQ(controller->isPanelVisible(), !c.closes);
        EXPECT_EQ(noWatchers(), c.closes);
        // Brings the next case back to a closed panel; for the cases that already closed it, this
        // is a repeated close and must do no harm.
        controller->closePanel();
    }
    platform.click({1000, 100}, tk::MouseEventType::RightDown);
    EXPECT_FALSE(controller->isPanelVisible());
}

TEST_F(BLPanelWindow, ResigningActiveClosesBecomingKeyOnlyDemotes) {
    auto hostWindow = platform.addApplicationWindow({100, 100, 300, 300});
    hostWindow->orderFront();
    open();
    EXPECT_EQ(platform.orderedWindows().front(), inspect(controller).panel().get());

    // Another window of the same application taking key status neither closes the panel nor rises
    // above it. Only the whole application going inactive, below, closes it.
    hostWindow->makeKeyAndOrderFront();
    platform.runPending();
    EXPECT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(platform.orderedWindows().front(), inspect(controller).panel().get());

    platform.setApplicationActive(false);
    platform.runPending();
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_TRUE(noWatchers());
}

// The panel closes and reports within the click, but activation waits: none after 0.04 seconds,
// exactly one by 0.06. The application starts inactive, so the host window can become key only
// through that activation.
TEST_F(BLPanelWindow, OpenAppActivatesAfterTheDelay) {
    auto hostWindow = platform.addApplicationWindow({100, 100, 300, 300});
    hostWindow->orderFront();
    platform.setApplicationActive(false);
    open();
    platform.click(screenCentre(*button("Open app")));
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(calls(), (std::vector<std::string>{"onShow", "onOpenHide"}));
    // Counted from here, so activations during the setup do not matter.
    const int before = platform.activationCount();
    platform.advance(0.04);
    EXPECT_EQ(platform.activationCount(), before);
    platform.advance(0.02);
    EXPECT_EQ(platform.activationCount(), before + 1);
    EXPECT_TRUE(hostWindow->isKeyWindow());
}

TEST_F(BLPanelWindow, QuitClosesAndReports) {
    open();
    platform.click(screenCentre(*button("Quit")));
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(calls(), (std::vector<std::string>{"onShow", "onQuit"}));

    controller->dispose();
    // Built with nullptr, this controller has no quit report to make, yet Quit must still close
    // the panel. The call record continues across both controllers: two entries from the first,
    // and the new onShow makes three.
    controller = recordingController(nullptr);
    open();
    platform.click(screenCentre(*button("Quit")));
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(calls().size(), 3u); // onShow again, no onQuit
}

// Ordering the window out bypasses closePanel, so the watchers stay installed. The outside click
// then finds no visible panel and must leave them alone; stopping the monitoring removes them.
TEST_F(BLPanelWindow, WatchersActOnlyWhileThePanelIsVisible) {
    open();
    inspect(controller).panel()->orderOut(); // hidden without closing: the watchers are still there
    platform.click({1000, 100});
    EXPECT_TRUE(watchersInstalled());
    controller->stopDismissMonitoring();
    EXPECT_TRUE(noWatchers());
}
