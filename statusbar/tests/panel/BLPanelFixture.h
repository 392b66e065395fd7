// A controller on the test backend with recording callbacks, and helpers that find views in the
// built panel.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BLStatusBarControllerProbe.h"
#include "Label.h"
#include "View.h"
#include "Window.h"
#include "controller/BLStatusBarController.h"
#include "qt/testing/TestPlatform.h"

struct BLCallbackLog {
    std::vector<std::string> calls;
    static BLCallbackLog& shared() {
        static BLCallbackLog log;
        return log;
    }
    std::size_t count(const std::string& call) const {
        std::size_t n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }
};

class BLPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        BLCallbackLog::shared().calls.clear();
        controller = recordingController([] { log("onQuit"); });
        ASSERT_TRUE(controller);
    }
    // A controller whose callbacks are logged; quit is the one a test may leave null.
    static std::shared_ptr<BLStatusBarController> recordingController(bl_statusbar_quit_cb quit) {
        return BLStatusBarController::initWithRefresh(
            [] { log("onRefresh"); }, [] { log("onShow"); }, [] { log("onOpenHide"); }, quit,
            [](const char* id) { log(std::string("onSelectProvider ") + id); },
            [](const char* id) { log(std::string("onRefreshAccount ") + id); });
    }
    void TearDown() override {
        if (controller)
            controller->dispose();
        controller.reset();
        platform.runPending();
    }

    static void log(std::string call) { BLCallbackLog::shared().calls.push_back(std::move(call)); }
    const std::vector<std::string>& calls() const { return BLCallbackLog::shared().calls; }

    // Applies a state document as the host would, and lets the main queue run.
    void update(const BLDocument& document) {
        controller->updateWithJSONString(document.dump());
        platform.runPending();
    }
    void open() {
        if (!controller->isPanelVisible())
            platform.clickStatusItem();
        platform.runPending();
    }
    tk::View& root() const { return *inspect(controller).panel()->contentView(); }

    // Every view below (and including) view of type T, depth first, back to front.
    template <typename T>
    static std::vector<T*> findAll(tk::View& view) {
        std::vector<T*> found;
        collect<T>(view, found);
        return found;
    }
    template <typename T>
    static void collect(tk::View& view, std::vector<T*>& found) {
        if (auto* match = dynamic_cast<T*>(&view))
            found.push_back(match);
        for (const auto& sub : view.subviews())
            collect<T>(*sub, found);
    }
    static tk::Label* findLabel(tk::View& view, const std::string& text) {
        for (tk::Label* label : findAll<tk::Label>(view)) {
            if (label->text() == text)
                return label;
        }
        return nullptr;
    }
    // A view's frame in the panel's content (flipped, origin top-left).
    tk::Rect frameInPanel(const tk::View& view) const {
        return view.convertRectToView(view.bounds(), &root());
    }
    // The centre of a view in screen coordinates.
    tk::Point screenCentre(const tk::View& view) const {
        const tk::Rect inPanel = frameInPanel(view);
        const tk::Rect window = inspect(controller).panel()->frame();
        return {window.minX() + inPanel.midX(), window.maxY() - inPanel.midY()};
    }

    tk::testing::TestPlatform platform;
    std::shared_ptr<BLStatusBarController> controller;
};

// Documents.
inline BLDocument BLWindow(int used, const char* label = "Weekly") {
    return {{"label", label}, {"usedPct", used}, {"remainingPct", 100 - used}};
}
inline BLDocument BLWindows(int n) {
    BLDocument windows = BLDocument::array();
    for (int i = 0; i < n; ++i)
        windows.push_back(BLWindow(10 * i));
    return windows;
}
inline BLDocument BLCredits(int n) {
    BLDocument credits = BLDocument::array();
    for (int i = 0; i < n; ++i)
        credits.push_back({{"label", "ready"}});
    return credits;
}
