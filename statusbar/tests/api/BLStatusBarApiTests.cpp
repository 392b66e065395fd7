// The three C entry points on the test backend: threading, ordering and the handle's life.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BLStatusBarControllerProbe.h"
#include "Label.h"
#include "Window.h"
#include "brimlock_statusbar.h"
#include "controller/BLStatusBarController.h"
#include "qt/testing/TestPlatform.h"
#include "views/BLPillButton.h"

namespace {

// The callbacks are plain C function pointers and cannot capture, so the log they write to is a
// static reached through this function. It outlives each test, which is why SetUp empties it.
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
    // The first dereference reaches the shared_ptr on the heap, the second the controller. The
    // reference adds no owner, so a test that looks at the controller after dispose takes its own
    // shared_ptr first.
    return **static_cast<std::shared_ptr<BLStatusBarController>*>(handle);
}

std::weak_ptr<BLStatusBarController> weakOf(void* handle) {
    return *static_cast<std::shared_ptr<BLStatusBarController>*>(handle);
}

// The provider chip for an identifier in the panel's current content.
BLPillButton* findChip(tk::View& view, const std::string& provider) {
    // Depth first, the view itself before its subviews. An unset identifier equals no string, not
    // even an empty one, so buttons that stand for no provider are passed over. The pointer does
    // not own the chip.
    if (auto* chip = dynamic_cast<BLPillButton*>(&view))
        if (chip->providerIdentifier() == provider)
            return chip;
    for (const auto& sub : view.subviews())
        if (BLPillButton* found = findChip(*sub, provider))
            return found;
    return nullptr;
}

template <typename Getter>
BLPillButton* findButton(tk::View& view, Getter get, const std::string& id) {
    if (auto* button = dynamic_cast<BLPillButton*>(&view))
        if ((button->*get)() == id)
            return button;
    for (const auto& sub : view.subviews())
        if (BLPillButton* found = findButton(*sub, get, id))
            return found;
    return nullptr;
}

bool hasLabel(tk::View& view, const std::string& text) {
    if (auto* label = dynamic_cast<tk::Label*>(&view); label && label->text() == text)
        return true;
    for (const auto& sub : view.subviews())
        if (hasLabel(*sub, text))
            return true;
    return false;
}

// A compact panel of one refreshable account named after the document, two provider filters;
// thread and seq say who sent it.
std::string documentNamed(const std::string& name, int thread, int seq) {
    // The name goes in twice, as tooltip and as account name, so a test can check both the state
    // and the labels shown. It is pasted in unescaped and must hold no quotes or backslashes.
    return R"({"layout":"OneLine","tooltip":")" + name + R"(","thread":)" + std::to_string(thread) +
           R"(,"seq":)" + std::to_string(seq) +
           R"(,"selectedProvider":"","providerFilters":[{"id":"","label":"All"},)"
           R"({"id":"GROK","label":"Grok"}],"accounts":[{"id":"a","name":")" +
           name + R"(","refreshable":true,"windows":[{"label":"5h","usedPct":40}]}]})";
}

class StatusBarApi : public ::testing::Test {
protected:
    void SetUp() override { calls().clear(); }
    tk::testing::TestPlatform platform;
};

} // namespace

// Plays a host whose own threads call create and dispose while the test thread is the main thread
// and runs the queue. The plain variables written by the host are read only after join, which
// orders the accesses; the atomic flag alone is polled.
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
    // Pumping has to come before join: create waits for the main thread, so joining first would
    // leave each thread waiting for the other. The dispose thread below follows the same order.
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
    // A good document sits between the bad ones to show that an empty state is left again. In the
    // UTF-8 case the byte c3 announces a continuation byte, and 28 is not one.
    const Case cases[] = {
        {"object", R"({"seq":1,"accounts":[]})", false},
        {"null text", nullptr, true},
        {"object again", R"({"seq":2})", false},
        {"not UTF-8", "{\"seq\":\"\xc3\x28\"}", true},
        {"not JSON", "{seq", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Applied directly, with no queue, this marker tells three outcomes apart: still there
        // means the update has not run, gone with a filled state means it was applied, gone with
        // an empty state means it was treated as empty.
        controller.updateWithJSONString(R"({"before":true})");
        bl_statusbar_update(handle, c.json);
        EXPECT_TRUE(inspect(controller).state().contains("before"))
            << "never applied inside the call";
        EXPECT_EQ(platform.runOneTurn(), 1);
        EXPECT_FALSE(inspect(controller).state().contains("before"));
        EXPECT_EQ(inspect(controller).state().empty(), c.empty);
        if (c.empty) {
            EXPECT_EQ(platform.statusItems().front()->toolTip(), "Brimlock");
        }
    }
    // The text is copied before the call returns.
    std::string buffer = R"({"seq":3})";
    bl_statusbar_update(handle, buffer.c_str());
    // Overwrites the characters in place, so a pointer kept by the call would now read nine x's,
    // which are no JSON, and seq would come out as 0 instead of 3.
    buffer.assign(buffer.size(), 'x');
    platform.runPending();
    EXPECT_EQ(inspect(controller).state().value("seq", 0), 3);
    bl_statusbar_dispose(handle);
    platform.runPending();
}

TEST_F(StatusBarApi, UpdatesFromSixteenThreadsWaitAsOneDocumentAndDisposeWaitsForOneStep) {
    void* handle = createRecording();
    ASSERT_NE(handle, nullptr);
    // Held past dispose, to read what it showed last.
    std::shared_ptr<BLStatusBarController> kept = weakOf(handle).lock();
    BLStatusBarController& controller = *kept;
    bl_statusbar_update(handle, documentNamed("opening", -1, -1).c_str());
    platform.runPending();
    platform.clickStatusItem();
    platform.runPending();
    ASSERT_TRUE(controller.isPanelVisible());

    constexpr int kThreads = 16, kEach = 1000;
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([handle, t] {
            for (int i = 0; i < kEach; ++i)
                bl_statusbar_update(handle, documentNamed("busy", t, i).c_str());
        });
    // The panel applies while the threads send; a thread's documents never go back in time.
    std::map<int, int> last;
    bool ordered = true;
    std::atomic<int> sendersDone{0};
    // Joining is left to another thread because this one must keep running queued tasks while the
    // senders work. The flag it sets ends the loop below.
    std::thread joiner([&] {
        for (auto& s : senders)
            s.join();
        sendersDone = 1;
    });
    for (long attempts = 0; !sendersDone && attempts < 100'000'000; ++attempts) {
        if (!platform.runOneTask()) {
            std::this_thread::yield();
            continue;
        }
        // Applied state is read here on the same thread that applies it. Documents may be skipped
        // but not reversed: after seq 40 from a thread, 40 or 900 passes and 39 fails. A repeat is
        // allowed because a task need not bring a new document.
        int t = inspect(controller).state().value("thread", -1),
            seq = inspect(controller).state().value("seq", -1);
        if (t >= 0) {
            ordered = ordered && (!last.count(t) || seq >= last[t]);
            last[t] = seq;
        }
    }
    joiner.join();
    EXPECT_TRUE(ordered);
    EXPECT_LE(platform.pendingTasks(), 1u) << "one queued apply, whatever was sent";
    platform.runPending();

    // The host's last word, then dispose from its thread: only the one apply step runs before
    // the dispose step, and that step shows the last document.
    std::atomic<bool> disposed{false};
    std::thread host([&] {
        bl_statusbar_update(handle, documentNamed("final", -1, -1).c_str());
        bl_statusbar_dispose(handle);
        disposed = true;
    });
    int stepsUntilDisposed = 0;
    std::string shownBeforeDispose;
    for (long attempts = 0; !disposed && attempts < 100'000'000; ++attempts) {
        if (!platform.runOneTask()) {
            std::this_thread::yield();
            continue;
        }
        ++stepsUntilDisposed;
        if (inspect(controller).panel()->contentView() && shownBeforeDispose.empty() &&
            hasLabel(*inspect(controller).panel()->contentView(), "final"))
            shownBeforeDispose = "final";
    }
    host.join();
    EXPECT_LE(stepsUntilDisposed, 2) << "the apply step of the last document and the dispose hop";
    EXPECT_EQ(shownBeforeDispose, "final");
    // Readable after dispose only because kept still owns the controller.
    EXPECT_EQ(inspect(controller).state().value("tooltip", ""), "final");
    platform.runPending();
    EXPECT_TRUE(calls() == std::vector<std::string>{"show"});
}

TEST_F(StatusBarApi, ABurstIsAppliedAsItsNewestDocumentAndEveryClickIsReportedInOrder) {
    void* handle = createRecording();
    ASSERT_NE(handle, nullptr);
    BLStatusBarController& controller = controllerOf(handle);
    // Each burst numbers its documents 0 to 49, so seq 49 together with the burst's name proves
    // the newest won, and an empty queue proves the other 49 left no work behind.
    auto burst = [&](const char* name) {
        for (int i = 0; i < 50; ++i)
            bl_statusbar_update(handle, documentNamed(name, 0, i).c_str());
        // One turn applies the whole burst as its newest document.
        EXPECT_EQ(platform.runOneTurn(), 1);
        EXPECT_EQ(inspect(controller).state().value("seq", -1), 49);
        EXPECT_EQ(inspect(controller).state().value("tooltip", ""), name);
        EXPECT_EQ(platform.pendingTasks(), 0u);
    };
    burst("first");
    platform.clickStatusItem();
    platform.runPending();
    ASSERT_TRUE(controller.isPanelVisible());
    // Finds the button afresh for each click, since an applied document may have replaced the
    // views. Its bounds go to window and then screen coordinates. The ASSERT leaves only this
    // lambda, so a missing button also shows up later as a missing entry in the log.
    auto clickButton = [&](auto&& find) {
        BLPillButton* button = find(*inspect(controller).panel()->contentView());
        ASSERT_NE(button, nullptr);
        tk::Rect frame = button->convertRectToView(button->bounds(), nullptr);
        tk::Point centre =
            inspect(controller).panel()->convertPointToScreen({frame.midX(), frame.midY()});
        platform.moveMouse(centre); // a card shows its refresh button while hovered
        platform.click(centre);
    };
    clickButton(
        [](tk::View& root) { return findButton(root, &BLPillButton::accountIdentifier, "a"); });
    burst("second");
    clickButton([](tk::View& root) { return findChip(root, "GROK"); });
    burst("third"); // rebuilds while the chip's highlight slides
    // The chip reports after its slide, so time has to pass here for "select GROK" to be logged
    // before the second account click.
    platform.advance(1);
    clickButton(
        [](tk::View& root) { return findButton(root, &BLPillButton::accountIdentifier, "a"); });
    burst("fourth");
    // The third burst landed between the chip's click and its report, and the report still
    // arrives, once and in its place.
    EXPECT_EQ(calls(), (std::vector<std::string>{"show", "account a", "select GROK", "account a"}));
    bl_statusbar_dispose(handle);
    platform.runPending();
}

// Each document names a provider not seen before, so anything stored per name would grow with the
// loop. The panel is opened first so that the updates meet visible content.
TEST_F(StatusBarApi, ANewProviderNameInEveryUpdateLeavesMemoryFlat) {
    void* handle = createRecording();
    ASSERT_NE(handle, nullptr);
    auto withProvider = [](int i) {
        return R"({"layout":"OneLine","accounts":[{"id":"a","provider":"P)" + std::to_string(i) +
               R"(","windows":[{"usedPct":40}]}]})";
    };
    bl_statusbar_update(handle, withProvider(0).c_str());
    platform.runPending();
    platform.clickStatusItem();
    platform.runPending();
    ASSERT_TRUE(controllerOf(handle).isPanelVisible());
    // The allocator's own count of bytes in use: the process's resident set moves with what
    // the allocator keeps cached, this does not.
    std::size_t afterWarmUp = 0;
    for (int i = 1; i <= 10'000; ++i) {
        // The first 999 passes give caches time to fill before the baseline is read. The 9,001
        // updates that follow may add 262,144 bytes in all, about 29 each, so a steady leak of 30
        // bytes per update fails.
        if (i == 1'000)
            afterWarmUp = mallinfo2().uordblks;
        bl_statusbar_update(handle, withProvider(i).c_str());
        platform.runOneTurn();
    }
    const std::size_t atEnd = mallinfo2().uordblks;
    EXPECT_LT(atEnd, afterWarmUp + 256 * 1024) << "every unknown provider draws the same mark";
    bl_statusbar_dispose(handle);
    platform.runPending();
}

TEST_F(StatusBarApi, DocumentsSetTheTooltipWithoutDrawingTheIconAgain) {
    void* handle = createRecording();
    ASSERT_NE(handle, nullptr);
    auto item = platform.statusItems().front();
    const int redrawsAfterCreate = item->iconRedraws;
    for (int i = 0; i < 100; ++i) {
        // Odd passes send the same text and even ones a new one, so the tooltip changes on every
        // pass: "update 98", then "same". The last pass is 99, hence the text expected below.
        const std::string tip = i % 2 ? R"({"tooltip":"same"})"
                                      : R"({"tooltip":"update )" + std::to_string(i) + R"("})";
        bl_statusbar_update(handle, tip.c_str());
        platform.runOneTurn();
    }
    EXPECT_EQ(item->toolTip(), "same");
    // A host sends documents for days: icons drawn afresh for each piled up in Qt's caches.
    EXPECT_EQ(item->iconRedraws, redrawsAfterCreate);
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
    auto panel = inspect(controller).panel();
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
    // The kept run is the control: it shows that the click does lead to a report, so its absence
    // in the disposed run is due to dispose. The log is cleared by hand because SetUp runs once
    // for both passes.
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
        BLPillButton* chip = findChip(*inspect(controller).panel()->contentView(), "GROK");
        ASSERT_NE(chip, nullptr);
        platform.click(inspect(controller)
                           .panel()
                           ->convertPointToScreen(chip->convertPointToView(
                               {chip->bounds().midX(), chip->bounds().midY()}, nullptr)));
        // At 0.1 s the slide has 0.08 s left, so dispose falls before the report; the further
        // second is long past its end.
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
    // Both are taken before dispose, while the handle is valid. The weak pointer observes the
    // controller without keeping it alive, and the panel pointer lets visibility be read after the
    // controller is gone.
    std::weak_ptr<BLStatusBarController> weak = weakOf(handle);
    auto panel = inspect(controllerOf(handle)).panel();
    for (int i = 0; i < 5; ++i)
        bl_statusbar_update(handle, R"({"accounts":[{"id":"a","windows":[{"usedPct":50}]}]})");
    bl_statusbar_dispose(handle); // on the main thread: runs at once
    EXPECT_FALSE(weak.expired()) << "queued updates still hold the controller";
    EXPECT_FALSE(panel->isVisible());
    platform.runPending();
    EXPECT_TRUE(weak.expired()) << "released by the last queued update, on the main thread";
    EXPECT_TRUE(calls().empty());
    // The queued update ran against a disposed controller and must not have brought the panel
    // back.
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(StatusBarApi, NullHandlesAreIgnored) {
    bl_statusbar_update(nullptr, "{}");
    bl_statusbar_update(nullptr, nullptr);
    bl_statusbar_dispose(nullptr);
    // A null handle is turned away before any work is queued, whatever the text, and no status
    // item appears.
    EXPECT_EQ(platform.pendingTasks(), 0u);
    EXPECT_TRUE(platform.statusItems().empty());
}
