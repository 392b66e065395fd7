/*
 * Simulates a desktop for tests: screens, panels, status items and a mouse, with no window system
 * behind them. The mouse methods record the pointer position, pick a window, build an event
 * stamped from the clock given at construction and deliver it at once, in the caller's stack. A
 * press ties later drags and the release to its window. Panels and status items are held weakly,
 * so they live as long as the code under test keeps them.
 */
#include "TestDesktop.h"

#include <algorithm>

namespace tk::testing {

TestStatusItem::TestStatusItem(std::shared_ptr<TestWindow> window) : window_(std::move(window)) {}

// With hasWindow false the item acts as one whose button has no window, though window_ is still
// held: no rectangle, no button window, and no event counts as inside.
std::optional<Rect> TestStatusItem::buttonRectOnScreen() const {
    if (!hasWindow || !isInStatusBar())
        return std::nullopt;
    return window_->convertRectToScreen(buttonFrame);
}

Window* TestStatusItem::buttonWindow() const {
    return hasWindow ? window_.get() : nullptr;
}

bool TestStatusItem::eventIsInsideButton(const MouseEvent& e) const {
    if (!hasWindow || e.window != window_.get())
        return false;
    // The window is compared first because locationInWindow means nothing against this frame when
    // it is relative to another window.
    return buttonFrame.contains(e.locationInWindow);
}

// The 24 points between the visible height of 876 and the full 900 are the menu bar, at the top
// because y grows upward. Status items are placed in that strip.
TestDesktop::TestDesktop(const MainQueue& clock) : clock_(clock) {
    screens_ = {Screen{"primary", {0, 0, 1440, 900}, {0, 0, 1440, 876}, 2}};
    mouse_ = {720, 450};
}

std::optional<Screen> TestDesktop::mainScreen() const {
    if (screens_.empty())
        return std::nullopt;
    // An index past the end falls back to the last screen. The empty check has to come first, as
    // size() - 1 would wrap around on an empty list.
    return screens_[std::clamp<std::size_t>(mainScreen_, 0, screens_.size() - 1)];
}

void TestDesktop::activateIgnoringOtherApps() {
    ++activations_;
    Desktop::activateIgnoringOtherApps();
}

std::shared_ptr<Window> TestDesktop::createPanel(const Rect& contentRect) {
    auto panel = std::make_shared<TestWindow>();
    panel->setFrame(contentRect);
    panels_.push_back(panel);
    return panel;
}

std::shared_ptr<StatusItem> TestDesktop::createStatusItem() {
    // Status items line up leftward from the right end of the primary screen's menu bar.
    auto window = std::make_shared<TestWindow>();
    window->setLevel(levels::status);
    Rect screen = screens_.empty() ? Rect{0, 0, 1440, 900} : screens_.front().frame;
    // The first item on the default screen sits at x 1320, the second at 1290, each 22 wide with a
    // gap of 8. Expired entries still count in the size, so a released item's slot is not handed
    // out again.
    double x = screen.maxX() - 120 - 30.0 * static_cast<double>(statusItems_.size());
    window->setFrame({x, screen.maxY() - 24, 22, 24});
    window->orderFrontRegardless();
    auto item = std::make_shared<TestStatusItem>(window);
    item->buttonFrame = {0, 0, 22, 24};
    statusItems_.push_back(item);
    return item;
}

// Where windows overlap, the first visible one in orderedWindows order wins.
Window* TestDesktop::windowAt(Point p) const {
    for (Window* w : orderedWindows())
        if (w->isVisible() && w->frame().contains(p))
            return w;
    return nullptr;
}

MouseEvent TestDesktop::eventAt(Point p, MouseEventType type, Window* w) const {
    MouseEvent e;
    e.type = type;
    e.window = w;
    e.locationOnScreen = p;
    // Without a window the location stays in screen coordinates.
    e.locationInWindow = w ? w->convertPointFromScreen(p) : p;
    e.timestamp = clock_.mediaTime();
    return e;
}

void TestDesktop::moveMouse(Point p) {
    mouse_ = p;
    // Each window is told, not just the one under the pointer, so that a window the pointer has
    // left also learns of the move.
    for (Window* w : orderedWindows()) {
        MouseEvent e = eventAt(p, MouseEventType::Moved, w);
        w->updateTracking(e.locationInWindow);
    }
}

void TestDesktop::mouseDown(Point p, MouseEventType type) {
    mouse_ = p;
    Window* w = windowAt(p);
    if (!w) {
        deliverGlobalMouseDown(eventAt(p, type, nullptr));
        return;
    }
    pressedWindow_ = w->weak_from_this();
    // A handler may drop the last other reference to the window; this one keeps it alive until
    // delivery ends.
    auto keep = w->weak_from_this().lock();
    deliverEvent(*w, eventAt(p, type, w));
}

// The event goes to the window that was pressed, even when the pointer is now outside it, and
// nowhere if that window is gone.
void TestDesktop::mouseDragged(Point p) {
    mouse_ = p;
    if (auto w = pressedWindow_.lock())
        deliverEvent(*w, eventAt(p, MouseEventType::LeftDragged, w.get()));
}

void TestDesktop::mouseUp(Point p) {
    mouse_ = p;
    if (auto w = pressedWindow_.lock()) {
        // Cleared before delivery, so that a press made from within the handler stays recorded.
        pressedWindow_.reset();
        deliverEvent(*w, eventAt(p, MouseEventType::LeftUp, w.get()));
    }
}

void TestDesktop::click(Point p, MouseEventType down) {
    mouseDown(p, down);
    // Other buttons get a press with no release, since mouseUp sends LeftUp.
    if (down == MouseEventType::LeftDown)
        mouseUp(p);
}

void TestDesktop::scroll(Point p, double dx, double dy, bool precise) {
    mouse_ = p;
    Window* w = windowAt(p);
    if (!w)
        return;
    MouseEvent e = eventAt(p, MouseEventType::ScrollWheel, w);
    e.scrollingDeltaX = dx;
    e.scrollingDeltaY = dy;
    e.hasPreciseScrollingDeltas = precise;
    deliverEvent(*w, e);
}

// Clicks the first item still alive and in the status bar. An item with a button rectangle first
// gets a real press at its centre, (1331, 888) for the first default item, so event monitors see
// it before the click action runs; one without goes straight to the action.
void TestDesktop::clickStatusItem() {
    for (auto& weak : statusItems_) {
        auto item = weak.lock();
        if (!item || !item->isInStatusBar())
            continue;
        if (auto rect = item->buttonRectOnScreen()) {
            Point mid{rect->midX(), rect->midY()};
            mouse_ = mid;
            deliverEvent(*item->window(),
                         eventAt(mid, MouseEventType::LeftDown, item->window().get()));
        }
        item->performClick();
        return;
    }
}

std::shared_ptr<TestWindow> TestDesktop::addApplicationWindow(const Rect& frame, int level) {
    auto w = std::make_shared<TestWindow>();
    w->setLevel(level);
    w->setFrame(frame);
    w->orderFrontRegardless();
    ownedWindows_.push_back(w);
    return w;
}

namespace {

template <typename T>
std::vector<std::shared_ptr<T>> alive(const std::vector<std::weak_ptr<T>>& all) {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& weak : all)
        if (auto strong = weak.lock())
            out.push_back(std::move(strong));
    return out;
}

} // namespace

std::vector<std::shared_ptr<TestStatusItem>> TestDesktop::statusItems() const {
    return alive(statusItems_);
}

std::vector<std::shared_ptr<TestWindow>> TestDesktop::panels() const {
    return alive(panels_);
}

} // namespace tk::testing
