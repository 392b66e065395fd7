/*
 * Fakes a whole platform for tests, with the main queue, clock, screens, pointer and windows
 * behind one object. The constructor makes it the current platform and the destructor puts the
 * previous one back. Pointer calls set mouse_, choose a window, build an event stamped with the
 * test clock and hand it to deliverEvent(); a press is remembered in pressedWindow_ so that drags
 * and the release reach the same window. Work queued by handlers waits until the test pumps the
 * queue. Panels and status items are tracked weakly, so whoever asked for them keeps them alive,
 * while application windows are held here.
 */
#include "TestPlatform.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tk::testing {

TestStatusItem::TestStatusItem(std::shared_ptr<TestWindow> window) : window_(std::move(window)) {}

std::optional<Rect> TestStatusItem::buttonRectOnScreen() const {
    if (!hasWindow || !isInStatusBar())
        return std::nullopt;
    return window_->convertRectToScreen(buttonFrame);
}

Window* TestStatusItem::buttonWindow() const {
    return hasWindow ? window_.get() : nullptr;
}

// Compares the window first, because locationInWindow means something only relative to the event's
// own window.
bool TestStatusItem::eventIsInsideButton(const MouseEvent& e) const {
    if (!hasWindow || e.window != window_.get())
        return false;
    return buttonFrame.contains(e.locationInWindow);
}

void ensureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static because QGuiApplication keeps referring to argc and argv, which must stay valid as
    // long as the application does.
    static int argc = 1;
    static char name[] = "brimlock-tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends; tests share it.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

TestPlatform::TestPlatform() : mainThread_(std::this_thread::get_id()) {
    ensureGuiApplication();
    // The second rectangle is 24 points shorter at the top, y growing upward, which leaves 876 to
    // 900 for the menu bar.
    screens_ = {Screen{"primary", {0, 0, 1440, 900}, {0, 0, 1440, 876}, 2}};
    mouse_ = {720, 450};
    // Platforms may nest, provided they are destroyed in the reverse order of their construction;
    // otherwise the wrong one becomes current.
    previous_ = currentPlatform();
    setCurrentPlatform(this);
}

TestPlatform::~TestPlatform() {
    // Tasks may hold views and controllers; drop them while this platform is still current.
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        timers_.clear();
    }
    ownedWindows_.clear();
    setCurrentPlatform(previous_);
}

void TestPlatform::async(Task task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    cv_.notify_all();
}

void TestPlatform::after(double seconds, Task task) {
    if (!isMainThread()) {
        // The clock belongs to the main thread; start the timer there.
        async(
            [this, seconds, task = std::move(task)]() mutable { after(seconds, std::move(task)); });
        return;
    }
    std::lock_guard lock(mutex_);
    timers_.push_back({now_ + std::max(0.0, seconds), ++timerOrder_, std::move(task)});
}

// On another thread this blocks until the main thread pumps the queue, so the test must keep
// pumping while such a caller waits. On the main thread the task runs at once, ahead of anything
// queued, since waiting there would never end.
void TestPlatform::sync(const Task& task) {
    if (isMainThread()) {
        task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    async([&] {
        task();
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

bool TestPlatform::isMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

double TestPlatform::mediaTime() const {
    return now_;
}

std::optional<Screen> TestPlatform::mainScreen() const {
    if (screens_.empty())
        return std::nullopt;
    // An index past the end picks the last screen, so shortening the list of screens cannot leave
    // it dangling.
    return screens_[std::clamp<std::size_t>(mainScreen_, 0, screens_.size() - 1)];
}

void TestPlatform::activateIgnoringOtherApps() {
    ++activations_;
    Platform::activateIgnoringOtherApps();
}

// The panel is not ordered front here; that is left to the caller.
std::shared_ptr<Window> TestPlatform::createPanel(const Rect& contentRect) {
    auto panel = std::make_shared<TestWindow>();
    panel->setFrame(contentRect);
    panels_.push_back(panel);
    return panel;
}

std::shared_ptr<StatusItem> TestPlatform::createStatusItem() {
    // Status items line up leftward from the right end of the primary screen's menu bar.
    auto window = std::make_shared<TestWindow>();
    window->setLevel(levels::status);
    Rect screen = screens_.empty() ? Rect{0, 0, 1440, 900} : screens_.front().frame;
    // With the default screen the first item lands at x 1320 and the second at 1290, both at y
    // 876. The count includes items already destroyed, so their places are not used again.
    double x = screen.maxX() - 120 - 30.0 * static_cast<double>(statusItems_.size());
    window->setFrame({x, screen.maxY() - 24, 22, 24});
    window->orderFrontRegardless();
    auto item = std::make_shared<TestStatusItem>(window);
    item->buttonFrame = {0, 0, 22, 24};
    statusItems_.push_back(item);
    return item;
}

int TestPlatform::runOneTurn() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole queue at once ends the turn at the tasks present now; those they add go
        // into the emptied queue_ for the next turn.
        batch.swap(queue_);
    }
    int ran = 0;
    for (auto& task : batch) {
        task();
        ++ran;
    }
    return ran;
}

bool TestPlatform::runOneTask() {
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty())
            return false;
        task = std::move(queue_.front());
        queue_.pop_front();
    }
    task();
    return true;
}

int TestPlatform::runPending() {
    int total = 0;
    for (int turns = 0; turns < 100000; ++turns) {
        int ran = runOneTurn();
        if (ran == 0)
            break;
        total += ran;
    }
    return total;
}

bool TestPlatform::runDueTimer(double until) {
    Task task;
    {
        std::lock_guard lock(mutex_);
        auto due =
            std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                // Timers due at the same moment run in the order they were added.
                return a.due < b.due || (a.due == b.due && a.order < b.order);
            });
        if (due == timers_.end() || due->due > until)
            return false;
        // The clock moves to the timer's own due time, so its task reads that time from
        // mediaTime() and any timer it starts counts from there.
        now_ = std::max(now_, due->due);
        // Moved out and erased before it runs, because the task may call after() and so change
        // timers_.
        task = std::move(due->task);
        timers_.erase(due);
    }
    task();
    return true;
}

void TestPlatform::advance(double seconds) {
    double until = now_ + std::max(0.0, seconds);
    runPending();
    while (runDueTimer(until))
        runPending();
    now_ = until;
    runPending();
}

bool TestPlatform::pumpUntil(const std::function<bool()>& done, int maxTurns) {
    for (int i = 0; i < maxTurns; ++i) {
        if (done())
            return true;
        if (runOneTurn() == 0) {
            // wait_for() releases the mutex while it sleeps, which lets async() on another thread
            // add a task and wake it. The clock stands still here, so timers do not fire.
            std::unique_lock lock(mutex_);
            // Bounded wait for work posted by other threads; the bound is in turns, not time.
            cv_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !queue_.empty(); });
        }
    }
    return done();
}

std::size_t TestPlatform::pendingTasks() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

// The first match wins, so the order of orderedWindows() decides between overlapping windows.
Window* TestPlatform::windowAt(Point p) const {
    for (Window* w : orderedWindows())
        if (w->isVisible() && w->frame().contains(p))
            return w;
    return nullptr;
}

MouseEvent TestPlatform::eventAt(Point p, MouseEventType type, Window* w) const {
    MouseEvent e;
    e.type = type;
    e.window = w;
    e.locationOnScreen = p;
    // Without a window, as for the global monitors, both locations hold the screen point.
    e.locationInWindow = w ? w->convertPointFromScreen(p) : p;
    e.timestamp = now_;
    return e;
}

void TestPlatform::moveMouse(Point p) {
    mouse_ = p;
    // Goes through the windows the pointer is not over as well, so that one it has just left can
    // notice. Nothing passes through deliverEvent().
    for (Window* w : orderedWindows()) {
        MouseEvent e = eventAt(p, MouseEventType::Moved, w);
        w->updateTracking(e.locationInWindow);
    }
}

void TestPlatform::mouseDown(Point p, MouseEventType type) {
    mouse_ = p;
    Window* w = windowAt(p);
    if (!w) {
        deliverGlobalMouseDown(eventAt(p, type, nullptr));
        return;
    }
    pressedWindow_ = w->weak_from_this();
    // Holds the window through delivery, since a handler may drop the last other reference to it.
    auto keep = w->weak_from_this().lock();
    deliverEvent(*w, eventAt(p, type, w));
}

void TestPlatform::mouseDragged(Point p) {
    mouse_ = p;
    // Goes to the pressed window even when the pointer is outside its frame, and nowhere if that
    // window has been destroyed.
    if (auto w = pressedWindow_.lock())
        deliverEvent(*w, eventAt(p, MouseEventType::LeftDragged, w.get()));
}

void TestPlatform::mouseUp(Point p) {
    mouse_ = p;
    if (auto w = pressedWindow_.lock()) {
        // Cleared before delivery, so a press made by the handler is not wiped out afterwards.
        pressedWindow_.reset();
        deliverEvent(*w, eventAt(p, MouseEventType::LeftUp, w.get()));
    }
}

void TestPlatform::click(Point p, MouseEventType down) {
    mouseDown(p, down);
    // Other buttons get only their mouse down, because mouseUp() sends LeftUp.
    if (down == MouseEventType::LeftDown)
        mouseUp(p);
}

// Targets the window under the point, whatever window is pressed. Where there is none, the pointer
// still moves but no event is sent.
void TestPlatform::scroll(Point p, double dx, double dy, bool precise) {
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

// Clicks the earliest created item that is still alive and in the status bar, and does nothing if
// there is none. For the first item on the default screen the pointer goes to (1331, 888).
void TestPlatform::clickStatusItem() {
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
        // Runs after the mouse down, so local monitors have already reacted when the action
        // starts. An item without a button rectangle skips the event but still gets its action.
        item->performClick();
        return;
    }
}

std::shared_ptr<TestWindow> TestPlatform::addApplicationWindow(const Rect& frame, int level) {
    auto w = std::make_shared<TestWindow>();
    w->setLevel(level);
    w->setFrame(frame);
    w->orderFrontRegardless();
    // This reference keeps the window alive when the caller ignores the result.
    ownedWindows_.push_back(w);
    return w;
}

// Returns the surviving items in creation order; the strong references keep them alive while the
// caller holds the list.
std::vector<std::shared_ptr<TestStatusItem>> TestPlatform::statusItems() const {
    std::vector<std::shared_ptr<TestStatusItem>> out;
    for (const auto& w : statusItems_)
        if (auto s = w.lock())
            out.push_back(s);
    return out;
}

std::vector<std::shared_ptr<TestWindow>> TestPlatform::panels() const {
    std::vector<std::shared_ptr<TestWindow>> out;
    for (const auto& w : panels_)
        if (auto s = w.lock())
            out.push_back(s);
    return out;
}

} // namespace tk::testing

// Fontconfig keeps one-time allocations (its pattern and charset caches) reachable only through
// pointers it hides from the leak checker; reporting them would bury real leaks. Read only by
// LeakSanitizer, in builds that have it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    // Matches on the library's name in a leak's allocation stack, so a leak allocated through
    // Fontconfig on behalf of other code is hidden too.
    return "leak:libfontconfig.so\n";
}
