// The test backend's main queue and clock (alone), and its desktop's monitors, notifications and
// window order, which every panel test relies on.
#include <atomic>
#include <thread>

#include "Layer.h"
#include "ToolkitTestSupport.h"

using tk::testing::TestMainQueue;

TEST(MainQueue, AsyncRunsLaterInOrderAndTimersFollowTheSteppedClock) {
    TestMainQueue queue;
    std::vector<std::string> log;
    queue.async([&] {
        // Work queued while a turn runs waits for the next one. That is why the first turn counts
        // two blocks and "c" comes after "b".
        log.push_back("a");
        queue.async([&] { log.push_back("c"); }); // a later turn
    });
    queue.async([&] { log.push_back("b"); });
    queue.after(0.3, [&] { log.push_back("t0.3"); });
    // Queued after the 0.3 s timer but due earlier, so due time decides the order. The two timers
    // due at 0.1 s run in the order they were added.
    queue.after(0.1, [&] { log.push_back("t0.1"); });
    queue.after(0.1, [&] { log.push_back("t0.1 second"); });
    EXPECT_TRUE(log.empty()) << "nothing runs inside the call";

    EXPECT_EQ(queue.runOneTurn(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    queue.runPending();
    EXPECT_EQ(log.back(), "c");
    // The clock starts at 1000 s. This step passes both 0.1 s timers and stops short of the one at
    // 0.3 s.
    queue.advance(0.2);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "t0.1", "t0.1 second"}));
    EXPECT_DOUBLE_EQ(queue.mediaTime(), 1000.2);
    queue.advance(0.1);
    EXPECT_EQ(log.back(), "t0.3");
}

TEST(MainQueue, SyncFromAnotherThreadRunsOnTheMainThreadAndWaits) {
    TestMainQueue queue;
    // Atomic because the worker writes it while the main thread polls it. The plain flag below is
    // written by the block that sync runs on the main thread.
    std::atomic<bool> returned{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        queue.sync([&] { ranOnMain = queue.isMainThread(); });
        returned = true;
    });
    // The worker is blocked in sync until this thread runs its block, so pumping has to come
    // before join. Joining first would leave each thread waiting for the other.
    ASSERT_TRUE(queue.pumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    // On the main thread sync runs at once.
    bool inline_ = false;
    // Queueing and waiting here would never end, since the waiting thread is the one that has to
    // run the block.
    queue.sync([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
}

class Monitors : public toolkit_test::WindowTest {};

TEST_F(Monitors, LocalMonitorsSeeDownsFirstAndGlobalOnesSeeOtherApplications) {
    std::vector<std::string> log;
    auto target = std::make_shared<tk::FlippedView>();
    show(target, {0, 0, 200, 100});
    bool swallow = false;
    tk::Observation local = platform.addLocalMouseDownMonitor([&](const tk::MouseEvent& e) {
        log.push_back(e.window == window.get() ? "local in panel" : "local elsewhere");
        return !swallow;
    });
    tk::Observation global =
        platform.addGlobalMouseDownMonitor([&](const tk::MouseEvent&) { log.push_back("global"); });

    // The first click lands in the panel, so only the local monitor logs it. The second hits no
    // window of this application and reaches only the global one.
    platform.click(window->convertPointToScreen({10, 10}));
    platform.click({5, 5}); // no window of ours there
    EXPECT_EQ(log, (std::vector<std::string>{"local in panel", "global"}));

    // Resetting an observation ends it, and the same two clicks below then leave no trace.
    local.reset();
    global.reset();
    log.clear();
    platform.click(window->convertPointToScreen({10, 10}));
    platform.click({5, 5});
    EXPECT_TRUE(log.empty()) << "removed monitors see nothing";
}

TEST_F(Monitors, NotificationsAndWindowOrder) {
    std::vector<std::string> log;
    tk::Observation key =
        platform.addObserver(tk::Notification::WindowDidBecomeKey, [&](tk::Window* w) {
            log.push_back(w == window.get() ? "panel key" : "other key");
        });
    tk::Observation resign = platform.addObserver(tk::Notification::ApplicationWillResignActive,
                                                  [&](tk::Window*) { log.push_back("resign"); });
    auto host = platform.addApplicationWindow({0, 0, 300, 300});
    // The observer gets the window that became key, which here is the host and not the panel.
    host->makeKeyAndOrderFront();
    platform.setApplicationActive(false);
    platform.setApplicationActive(false); // no change, no report
    EXPECT_EQ(log, (std::vector<std::string>{"other key", "resign"}));

    // Levels order the front-to-back list; ordering back keeps a window behind its level.
    window->setLevel(tk::levels::popUpMenu);
    window->orderFrontRegardless();
    // The host is ordered front last, so it would lead the list if recency alone decided. The
    // panel's higher level keeps it ahead.
    host->orderFrontRegardless();
    auto order = platform.orderedWindows();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.front(), window.get()) << "pop-up level stays above normal windows";
    host->orderBack();
    EXPECT_EQ(platform.orderedWindows().back(), host.get());
    // Ordering out hides the window and takes its key status, but it stays in the application's
    // window list.
    host->orderOut();
    EXPECT_FALSE(host->isVisible());
    EXPECT_FALSE(host->isKeyWindow());
    auto windows = platform.applicationWindows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), host), windows.end());
}
