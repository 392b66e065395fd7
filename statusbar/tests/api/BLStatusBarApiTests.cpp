// The three C entry points on the test backend: threading, ordering and the handle's life.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BLPillButton.h"
#include "BLStatusBarController.h"
#include "Window.h"
#include "brimlock_statusbar.h"
#include "testing/TestPlatform.h"

namespace {

std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

void* createRecording() {
    return bl_statusbar_create(
        [] { calls().push_back("refresh"); }, [] { calls().push_back("show"); },
        [] { calls().push_back("openHide"); }, [] { calls().push_back("quit"); },
        [](const char* p) { calls().push_back(std::string("select ") + p); },
        [](const char* a) { calls().push_back(std::string("account ") + a); });
}

// A handle is a heap-held strong reference to the controller.
BLStatusBarController& controllerOf(void* handle) {
    return **static_cast<std::shared_ptr<BLStatusBarController>*>(handle);
}

std::weak_ptr<BLStatusBarController> weakOf(void* handle) {
    return *static_cast<std::shared_ptr<BLStatusBarController>*>(handle);
}

// The provider chip for an identifier in the panel's current content.
BLPillButton* findChip(tk::View& view, const std::string& provider) {
    if (auto* chip = dynamic_cast<BLPillButton*>(&view))
        if (chip->providerIdentifier() == provider)
            return chip;
    for (const auto& sub : view.subviews())
        if (BLPillButton* found = findChip(*sub, provider))
            return found;
    return nullptr;
}

class StatusBarApi : public ::testing::Test {
protected:
    void SetUp() override { calls().clear(); }
    tk::testing::TestPlatform platform;
};

} // namespace

TEST_F(StatusBarApi, CreateFromABackgroundThreadReturnsAfterTheStatusItemExists) {
    std::atomic<bool> returned{false};
    void* handle = nullptr;
    std::size_t itemsWhenReturned = 0;
    bool panelHiddenWhenReturned = false;
    std::thread host([&] {
        handle = createRecording();
        // The hop is synchronous: by now the main thread has built everything.
        itemsWhenReturned = platform.statusItems().size();
        panelHiddenWhenReturned = handle && !controllerOf(handle).isPanelVisible();
        returned = true;
    });
    ASSERT_TRUE(platform.pumpUntil([&] { return returned.load(); }));
    host.join();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(itemsWhenReturned, 1u);
    EXPECT_TRUE(panelHiddenWhenReturned);
    auto item = platform.statusItems().front();
    EXPECT_EQ(item->toolTip(), "Brimlock");
    EXPECT_TRUE(item->image());

    std::atomic<bool> disposed{false};
    std::thread later([&] {
        bl_statusbar_dispose(handle);
        disposed = true;
    });
    ASSERT_TRUE(platform.pumpUntil([&] { return disposed.load(); }));
    later.join();
    EXPECT_FALSE(item->isInStatusBar());
    EXPECT_TRUE(calls().empty());
}

TEST_F(StatusBarApi, UpdatesApplyOnALaterTurnAndBadTextCountsAsAnEmptyDocument) {
    void* handle = createRecording();
    ASSERT_NE(handle, nullptr);
    BLStatusBarController& controller = controllerOf(handle);
    struct Case {
        const char* name;
        const char* json;
        bool empty;
    };
    const Case cases[] = {
        {"object", R"({"seq":1,"accounts":[]})", false},
        {"null text", nullptr, true},
        {"object again", R"({"seq":2})", false},
        {"not UTF-8", "{\"seq\":\"\xc3\x28\"}", true},
        {"not JSON", "{seq", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.state = BLDocument{{"before", true}};
        bl_statusbar_update(handle, c.json);
        EXPECT_TRUE(controller.state.contains("before")) << "never applied inside the call";
        EXPECT_EQ(platform.runOneTurn(), 1);
        EXPECT_FALSE(controller.state.contains("before"));
        EXPECT_EQ(controller.state.empty(), c.empty);
        if (c.empty) {
            EXPECT_EQ(platform.statusItems().front()->toolTip(), "Brimlock");
        }
    }
    // The text is copied before the call returns.
    std::string buffer = R"({"seq":3})";
    bl_statusbar_update(handle, buffer.c_str());
    buffer.assign(buffer.size(), 'x');
    platform.runPending();
    EXPECT_EQ(controller.state.value("seq", 0), 3);
    bl_statusbar_dispose(handle);
    platform.runPending();
}

TEST_F(StatusBarApi, AThousandUpdatesFromFourThreadsApplyInPerThreadOrder) {
    void* handle = createRecording();
    ASSERT_NE(handle, nullptr);
    BLStatusBarController& controller = controllerOf(handle);
    constexpr int kThreads = 4, kEach = 250;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([handle, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string doc =
                    "{\"thread\":" + std::to_string(t) + ",\"seq\":" + std::to_string(i) + "}";
                bl_statusbar_update(handle, doc.c_str());
            }
        });
    // Apply the queue one step at a time while the threads are still sending.
    std::map<int, int> next;
    int applied = 0;
    bool ordered = true;
    auto applyOne = [&] {
        if (!platform.runOneTask())
            return false;
        int t = controller.state.value("thread", -1), seq = controller.state.value("seq", -1);
        ordered = ordered && seq == next[t];
        next[t] = seq + 1;
        ++applied;
        return true;
    };
    // Every task is run through applyOne, so each applied document is seen; the bound is in
    // attempts, not time.
    for (long attempts = 0; applied < kThreads * kEach && attempts < 100'000'000; ++attempts)
        if (!applyOne())
            std::this_thread::yield();
    ASSERT_EQ(applied, kThreads * kEach);
    for (auto& s : senders)
        s.join();
    EXPECT_TRUE(ordered);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kEach);
    bl_statusbar_dispose(handle);
    platform.runPending();
}

TEST_F(StatusBarApi, DisposeWhileOpenClosesThePanelAndFiresNothing) {
    void* handle = createRecording();
    ASSERT_NE(handle, nullptr);
    bl_statusbar_update(handle, R"({"accounts":[]})");
    platform.runPending();
    platform.clickStatusItem();
    platform.runPending();
    BLStatusBarController& controller = controllerOf(handle);
    ASSERT_TRUE(controller.isPanelVisible());
    ASSERT_EQ(calls(), std::vector<std::string>{"show"});
    auto panel = controller.panel;
    auto item = platform.statusItems().front();

    calls().clear();
    bl_statusbar_dispose(handle);
    platform.advance(1); // anything delayed would run by now
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(item->isInStatusBar());
    EXPECT_FALSE(platform.hasGlobalMouseDownMonitors()) << "dismissal watchers removed";
    // Clicks where the icon and the panel were reach nothing of ours any more.
    platform.clickStatusItem();
    platform.click(panel->convertPointToScreen({30, 20}));
    platform.runPending();
    EXPECT_TRUE(calls().empty());
}

TEST_F(StatusBarApi, DisposeDuringTheChipSlideDropsTheProviderReport) {
    const char* twoFilters = R"({"selectedProvider":"","providerFilters":[
        {"id":"","label":"All"},{"id":"GROK","label":"Grok"}],"accounts":[]})";
    for (bool dispose : {false, true}) {
        SCOPED_TRACE(dispose ? "disposed" : "kept");
        calls().clear();
        void* handle = createRecording();
        ASSERT_NE(handle, nullptr);
        bl_statusbar_update(handle, twoFilters);
        platform.runPending();
        platform.clickStatusItem();
        platform.runPending();
        BLStatusBarController& controller = controllerOf(handle);
        BLPillButton* chip = findChip(*controller.panel->contentView(), "GROK");
        ASSERT_NE(chip, nullptr);
        platform.click(controller.panel->convertPointToScreen(
            chip->convertPointToView({chip->bounds().midX(), chip->bounds().midY()}, nullptr)));
        platform.advance(0.1); // the slide takes 0.18 s
        if (dispose)
            bl_statusbar_dispose(handle);
        platform.advance(1);
        std::vector<std::string> expected{"show"};
        if (!dispose)
            expected.push_back("select GROK");
        EXPECT_EQ(calls(), expected);
        if (!dispose)
            bl_statusbar_dispose(handle);
        platform.runPending();
    }
}

TEST_F(StatusBarApi, LateWorkAfterDisposeIsHarmlessAndDestroysTheControllerOnTheMainThread) {
    void* handle = createRecording();
    ASSERT_NE(handle, nullptr);
    std::weak_ptr<BLStatusBarController> weak = weakOf(handle);
    auto panel = controllerOf(handle).panel;
    for (int i = 0; i < 5; ++i)
        bl_statusbar_update(handle, R"({"accounts":[{"id":"a","windows":[{"usedPct":50}]}]})");
    bl_statusbar_dispose(handle); // on the main thread: runs at once
    EXPECT_FALSE(weak.expired()) << "queued updates still hold the controller";
    EXPECT_FALSE(panel->isVisible());
    platform.runPending();
    EXPECT_TRUE(weak.expired()) << "released by the last queued update, on the main thread";
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(StatusBarApi, NullHandlesAreIgnored) {
    bl_statusbar_update(nullptr, "{}");
    bl_statusbar_update(nullptr, nullptr);
    bl_statusbar_dispose(nullptr);
    EXPECT_EQ(platform.pendingTasks(), 0u);
    EXPECT_TRUE(platform.statusItems().empty());
}
