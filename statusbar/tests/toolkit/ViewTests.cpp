// Geometry of flipped and unflipped views, hit testing, and how mouse events travel.
#include <string>
#include <vector>

#include "Control.h"
#include "ToolkitTestSupport.h"

using namespace toolkit_test;

namespace {

// Records the events a view receives; optionally stops them from travelling on.
class RecordingView : public tk::View {
public:
    // The log is held by reference so that several views can write into one sequence, which is how
    // the tests see the order of events across views.
    RecordingView(std::string name, std::vector<std::string>& log, bool flipped = true,
                  bool consumes = true)
        : name_(std::move(name)), log_(log), flipped_(flipped), consumes_(consumes) {}
    bool isFlipped() const override { return flipped_; }
    void mouseDown(const tk::MouseEvent& e) override { note("down", e); }
    void mouseDragged(const tk::MouseEvent& e) override { note("dragged", e); }
    void mouseUp(const tk::MouseEvent& e) override { note("up", e); }
    void mouseEntered(const tk::MouseEvent&) override { log_.push_back(name_ + " entered"); }
    void mouseExited(const tk::MouseEvent&) override { log_.push_back(name_ + " exited"); }
    // Old areas are removed first, so a repeated call leaves one area instead of a growing pile
    // that would report each crossing several times.
    void updateTrackingAreas() override {
        removeAllTrackingAreas();
        addTrackingArea(bounds(), tk::TrackingMouseEnteredAndExited | tk::TrackingActiveAlways |
                                      tk::TrackingInVisibleRect);
    }

private:
    // Logs before passing the event on, so a view's own entry precedes that of the view above it.
    // The base class handlers do the passing on; a consuming view simply never calls them.
    void note(const char* what, const tk::MouseEvent& e) {
        log_.push_back(name_ + " " + what);
        if (!consumes_) {
            // Wrapped in std::string to compare the text; comparing two char pointers would
            // compare addresses.
            if (std::string(what) == "down")
                View::mouseDown(e);
            else if (std::string(what) == "up")
                View::mouseUp(e);
            else
                View::mouseDragged(e);
        }
    }
    std::string name_;
    std::vector<std::string>& log_;
    bool flipped_;
    bool consumes_;
};

} // namespace

TEST(ViewGeometry, FlippedAndUnflippedSpacesMapToTheWindow) {
    // Window content 200 × 100, window space y up. A flipped child at (10, 20) sized 50 × 30
    // has its top-left 20 below the content's top.
    auto root = std::make_shared<tk::FlippedView>(tk::Rect{0, 0, 200, 100});
    auto flipped = std::make_shared<tk::FlippedView>(tk::Rect{10, 20, 50, 30});
    auto unflipped = std::make_shared<tk::View>(tk::Rect{5, 5, 20, 10});
    root->addSubview(flipped);
    flipped->addSubview(unflipped);

    struct Case {
        const tk::View* view;
        tk::Point local;
        tk::Point window;
    };
    // For the bottom-right of the flipped child, (50, 30) is (60, 50) in the root and 100 - 50 =
    // 50 up from the window's bottom. The grandchild's (0, 0) is its lower edge, at y 5 + 10 = 15
    // in the flipped child, so 35 in the root and 65 in the window.
    const Case cases[] = {
        {flipped.get(), {0, 0}, {10, 80}},    // top-left of the flipped child
        {flipped.get(), {50, 30}, {60, 50}},  // its bottom-right
        {unflipped.get(), {0, 0}, {15, 65}},  // bottom-left of the unflipped grandchild
        {unflipped.get(), {0, 10}, {15, 75}}, // its top-left
    };
    // Each pair is checked in both directions, so the two conversions must be exact inverses.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local.x << "," << c.local.y);
        EXPECT_EQ(c.view->convertPointToView(c.local, nullptr), c.window);
        EXPECT_EQ(c.view->convertFromWindow(c.window), c.local);
    }
    // Local y 10 is the top edge of a view 10 high, and that edge lies at y 5 in the flipped
    // parent.
    EXPECT_EQ(unflipped->convertPointToView({0, 10}, flipped.get()), (tk::Point{5, 5}));
}

TEST(ViewGeometry, HitTestFindsTheDeepestVisibleViewAndRespectsBoundsOrigin) {
    auto root = std::make_shared<tk::FlippedView>(tk::Rect{0, 0, 200, 100});
    auto box = std::make_shared<tk::FlippedView>(tk::Rect{10, 10, 100, 50});
    auto inner = std::make_shared<tk::FlippedView>(tk::Rect{0, 0, 20, 20});
    auto hidden = std::make_shared<tk::FlippedView>(tk::Rect{50, 0, 50, 50});
    root->addSubview(box);
    box->addSubview(inner);
    box->addSubview(hidden);
    hidden->setHidden(true);

    // Hit testing takes points in the superview's space: the window's (y up) for the root.
    auto hit = [&](tk::Point inRoot) {
        // The root has no superview here, so its superview space is window space. The lambda lets
        // the cases below be written in the root's own flipped coordinates.
        return root->hitTest(root->convertPointToView(inRoot, nullptr));
    };
    EXPECT_EQ(hit({15, 15}), inner.get());
    // The point is (60, 10) inside the box, within the hidden view's frame, so the hit falls
    // through to the box.
    EXPECT_EQ(hit({70, 20}), box.get()) << "a hidden view is never hit";
    EXPECT_EQ(hit({150, 90}), root.get());
    EXPECT_EQ(hit({250, 50}), nullptr);
    // Scrolling the box's bounds by 15 moves its content up and left.
    box->setBoundsOrigin({15, 15});
    // With the new origin, root (15, 15) is box (5 + 15, 5 + 15) = (20, 20). That is the far edge
    // of the 20 × 20 inner view, which no longer counts as inside.
    EXPECT_EQ(hit({15, 15}), box.get());
    // Root (10, 10) is the box's corner, now box (15, 15), and so within the inner view.
    EXPECT_EQ(hit({10, 10}), inner.get());
}

class ViewEvents : public WindowTest {};

TEST_F(ViewEvents, DragAndReleaseGoToTheViewThatTookTheMouseDown) {
    std::vector<std::string> log;
    auto a = std::make_shared<RecordingView>("a", log);
    auto b = std::make_shared<RecordingView>("b", log);
    show(a, {0, 0, 50, 50});
    show(b, {100, 0, 50, 50});
    // The pointer starts far from the window, so this press also brings it into the view: "a
    // entered" is logged before "a down".
    platform.mouseDown(onScreen(*a, {10, 10}));
    platform.mouseDragged(onScreen(*b, {10, 10}));
    // The release is at another point of b, so no further crossing is logged, and b still receives
    // neither the drag nor the release.
    platform.mouseUp(onScreen(*b, {20, 20}));
    // Tracking follows the pointer (a is left before b is entered); the drag and the release
    // still belong to a.
    EXPECT_EQ(log, (std::vector<std::string>{"a entered", "a down", "a exited", "b entered",
                                             "a dragged", "a up"}));
}

TEST_F(ViewEvents, UnhandledEventsTravelUpTheResponderChain) {
    std::vector<std::string> log;
    auto outer = std::make_shared<RecordingView>("outer", log);
    auto inner = std::make_shared<RecordingView>("inner", log, true, /*consumes=*/false);
    show(outer, {0, 0, 100, 100});
    inner->setFrame({10, 10, 20, 20});
    outer->addSubview(inner);
    platform.click(onScreen(*inner, {5, 5}));
    // Crossing entries are dropped, because only the route of the click matters here. Each half of
    // the click climbs to the outer view before the next half starts.
    std::vector<std::string> clicks;
    for (const auto& entry : log)
        if (entry.find("entered") == std::string::npos)
            clicks.push_back(entry);
    EXPECT_EQ(clicks,
              (std::vector<std::string>{"inner down", "outer down", "inner up", "outer up"}));
}

TEST_F(ViewEvents, TrackingAreasReportTransitionsOnlyAndStartFromThePointerPosition) {
    std::vector<std::string> log;
    // The pointer already rests where the view will be: adding it reports nothing.
    auto view = std::make_shared<RecordingView>("v", log);
    // Window y runs up, so (20, 80) is (20, 20) in the flipped content, inside the 50 × 50 view
    // added next.
    platform.moveMouse(window->convertPointToScreen({20, 80}));
    show(view, {0, 0, 50, 50});
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(view->trackingAreas().size(), 1u);
    // The area starts out marked as inside although no entry was reported; the later exit depends
    // on that.
    EXPECT_TRUE(view->trackingAreas()[0]->inside);

    platform.moveMouse(onScreen(*view, {40, 40}));
    EXPECT_TRUE(log.empty()) << "moving inside is no transition";
    // x = 60 is beyond the view's width of 50, so this is the exit, and the next move is the
    // entry.
    platform.moveMouse(onScreen(*view, {60, 10}));
    platform.moveMouse(onScreen(*view, {10, 10}));
    EXPECT_EQ(log, (std::vector<std::string>{"v exited", "v entered"}));

    // Hiding takes the view out of tracking at the next move.
    log.clear();
    view->setHidden(true);
    // The point would still be inside the view's frame, so the exit can only come from hiding it.
    platform.moveMouse(onScreen(*view, {11, 11}));
    EXPECT_EQ(log, (std::vector<std::string>{"v exited"}));
}

TEST_F(ViewEvents, MovingToAScreenOfAnotherScaleTellsTheViews) {
    struct ScaleWatcher : tk::FlippedView {
        int changes = 0;
        void viewDidChangeBackingProperties() override { ++changes; }
    };
    auto view = std::make_shared<ScaleWatcher>();
    show(view, {0, 0, 10, 10});
    // The screens lie side by side and meet at x = 1440, the left one at scale 2 and the right one
    // at scale 1.
    platform.setScreens({{"retina", {0, 0, 1440, 900}, {0, 0, 1440, 876}, 2},
                         {"plain", {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, 1}});
    window->setFrame({200, 200, 200, 100});
    EXPECT_EQ(view->changes, 0) << "same scale";
    // From x 1600 to 1800 the window lies wholly on the second screen. The scale goes from 2 to 1,
    // and the view hears of it once.
    window->setFrame({1600, 200, 200, 100});
    EXPECT_EQ(view->changes, 1);
    EXPECT_EQ(window->backingScaleFactor(), 1);
}

TEST_F(ViewEvents, ControlSendsItsActionOnlyWithALiveTarget) {
    auto control = std::make_shared<tk::Control>();
    int sent = 0;
    control->setAction([&](tk::Control&) { ++sent; });
    EXPECT_FALSE(control->sendAction()) << "no target";
    auto target = std::make_shared<int>(0);
    // The control does not keep its target alive. Any shared object will do here, since only its
    // lifetime is tested, not its type.
    control->setTarget(target);
    EXPECT_TRUE(control->sendAction());
    target.reset();
    EXPECT_FALSE(control->sendAction()) << "target gone";
    // The count shows that the two refused calls did not run the action at all.
    EXPECT_EQ(sent, 1);

    // An action that drops the control's last owner finishes safely.
    auto owner = std::make_shared<int>(0);
    std::shared_ptr<tk::Control> held = std::make_shared<tk::Control>();
    held->setTarget(owner);
    std::weak_ptr<tk::Control> weak = held;
    // The action captures by reference and so owns no control; a captured shared pointer would
    // keep the control alive and make the last check fail. Inside the call, sendAction itself must
    // hold the control once the last outside owner is gone.
    held->setAction([&](tk::Control& sender) {
        held.reset();
        EXPECT_FALSE(weak.expired()) << "alive for the call";
        sender.setToolTip("still usable");
    });
    EXPECT_TRUE(held->sendAction());
    EXPECT_TRUE(weak.expired());
}
