/*
 * Connects one content view tree to the desktop: frame, screen scale, ordering, focus, mouse
 * events and painting. Mouse events other than scrolling first update the tracking areas, then go
 * to the view found by hit testing or, for drags and releases, to the view that took the press.
 * Painting flips the canvas into the window's y-up space and hands the tree to paintView. Pressed,
 * focused and entered views are held weakly, so they can go away at any time and are locked before
 * use. Handlers may change the tree, so strong references are taken before they are called.
 */
#include "Window.h"

#include <algorithm>
#include <cmath>

#include "Canvas.h"
#include "Layer.h"
#include "Platform.h"
#include "Render.h"

namespace tk {

Window::Window() {
    if (const Platform* p = currentPlatform())
        owner_ = &p->desktop;
    if (owner_) {
        ownerLife_ = owner_->lifetime();
        owner_->windowCreated(this);
    }
}

Window::~Window() {
    // The content view may have other owners and outlive the window, so its tree must let go of
    // the raw window pointer.
    if (content_)
        content_->setWindowForTree(nullptr);
    if (Desktop* desktop = owner())
        desktop->windowDestroyed(this);
}

static void backingPropertiesChanged(View& view) {
    view.viewDidChangeBackingProperties();
    view.forEachSubview([](View& sub) { backingPropertiesChanged(sub); });
}

void Window::setFrame(const Rect& frame, bool display) {
    bool sizeChanged = !(frame.size == frame_.size);
    // The new frame is stored first because backingScaleFactor picks the screen by overlap with
    // frame_.
    frame_ = frame;
    // Moving onto a screen of another scale changes how views must render (glyph layers).
    double scale = backingScaleFactor();
    if (scale != backingScale_) {
        backingScale_ = scale;
        if (content_)
            backingPropertiesChanged(*content_);
    }
    if (sizeChanged && content_)
        content_->setFrame({{}, frame.size});
    frameDidChange();
    if (display)
        this->display();
    else if (sizeChanged)
        setViewsNeedDisplay();
}

void Window::setContentSize(Size size) {
    setFrame({frame_.origin, size});
}

double Window::backingScaleFactor() const {
    // A window that overlaps no screen uses the main screen's scale, or 1 when there is none.
    if (auto s = screen())
        return s->backingScaleFactor;
    const Platform* p = currentPlatform();
    if (p)
        if (auto main = p->desktop.mainScreen())
            return main->backingScaleFactor;
    return 1;
}

std::optional<Screen> Window::screen() const {
    const Platform* p = currentPlatform();
    if (!p)
        return std::nullopt;
    std::optional<Screen> best;
    double bestArea = 0;
    for (const Screen& s : p->desktop.screens()) {
        Rect r = s.frame.intersection(frame_);
        double area = r.width() * r.height();
        // The screen with the largest overlap wins: with 60 of 100 points of width on one screen
        // and 40 on the next, the first is taken. The strict comparison keeps the earlier screen
        // on a tie and leaves out those with no overlap.
        if (area > bestArea) {
            best = s;
            bestArea = area;
        }
    }
    return best;
}

void Window::setContentView(std::shared_ptr<View> view) {
    if (view == content_)
        return;
    // The focus stays on the control of the same identifier in the new content.
    std::string focusedIdentifier;
    // Focus and identifier are read now, since firstResponder_ is cleared below, before the old
    // content leaves.
    const bool hadFocus = firstResponder() != nullptr;
    if (View* focused = firstResponder())
        focusedIdentifier = focused->identifier();
    contentViewWillChange();
    firstResponder_.reset();
    if (content_) {
        pressed_.reset();
        content_->setWindowForTree(nullptr);
    }
    content_ = std::move(view);
    if (content_) {
        // A view taken from another tree must leave it before it gets this window, because removal
        // sets the window pointer of its whole subtree to null.
        content_->removeFromSuperview();
        content_->setFrame({{}, frame_.size});
        content_->setWindowForTree(this);
    }
    contentViewDidChange();
    // A visible window looks for a focus even if it had none; a hidden one does so only if the old
    // content held it.
    if (hadFocus || visible_)
        restoreFocus(focusedIdentifier);
    setViewsNeedDisplay();
}

void Window::setLevel(int level) {
    level_ = level;
    configurationDidChange();
}

void Window::orderFront() {
    orderFrontRegardless();
}

void Window::orderFrontRegardless() {
    visible_ = true;
    if (Desktop* desktop = owner())
        desktop->windowOrderedFront(this);
    visibilityDidChange();
    // Bringing a window forward again keeps the focus it already has.
    if (!firstResponder())
        focusInitialView();
    setViewsNeedDisplay();
}

void Window::orderOut() {
    bool was = visible_;
    visible_ = false;
    // Forgetting the press means a release that arrives after hiding reaches no view.
    pressed_.reset();
    makeFirstResponder(nullptr);
    focusRingShown_ = false;
    if (Desktop* desktop = owner())
        desktop->windowOrderedOut(this);
    if (was)
        visibilityDidChange();
}

void Window::orderBack() {
    visible_ = true;
    if (Desktop* desktop = owner())
        desktop->windowOrderedBack(this);
    visibilityDidChange();
}

void Window::makeKeyAndOrderFront() {
    orderFrontRegardless();
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    if (Desktop* desktop = owner())
        desktop->windowBecameKey(this);
}

bool Window::isKeyWindow() const {
    Desktop* desktop = owner();
    return desktop && desktop->keyWindow() == this;
}

void Window::setAppearanceDark(std::optional<bool> dark) {
    if (dark == appearanceDark_)
        return;
    appearanceDark_ = dark;
    if (content_)
        content_->appearanceDidChange();
    configurationDidChange();
}

Point Window::mouseLocationOutsideOfEventStream() const {
    // While a snapshot is held, each query gets the same position and the desktop is not asked
    // again.
    if (pointerSnapshot_)
        return *pointerSnapshot_;
    const Platform* p = currentPlatform();
    return p ? convertPointFromScreen(p->desktop.mouseLocation()) : Point{};
}

// Snapshots may nest: only the outermost one reads the pointer and clears it, so the end of an
// inner scope leaves the value in place for the outer one.
Window::PointerSnapshot::PointerSnapshot(Window& window)
    : window_(window), outermost_(!window.pointerSnapshot_) {
    if (outermost_)
        window_.pointerSnapshot_ = window_.mouseLocationOutsideOfEventStream();
}

Window::PointerSnapshot::~PointerSnapshot() {
    if (outermost_)
        window_.pointerSnapshot_.reset();
}

namespace {

// The views with tracking areas in root's subtree that can be seen; shown is what can be seen
// of root's superview's space (none: no limit).
void collectTracked(View& view, const std::optional<Rect>& shown,
                    std::vector<std::shared_ptr<View>>& out) {
    if (view.isOutOfSight(shown))
        return;
    // Hidden views are collected too; insideArea counts them as outside, which is how a view
    // hidden under the pointer gets its exit.
    if (!view.trackingAreas().empty())
        out.push_back(view.shared_from_this());
    const std::optional<Rect> inside = view.shownRegion(shown);
    for (const auto& sub : view.subviews())
        collectTracked(*sub, inside, out);
}

// What can be seen of view's superview's space, from the clipping views above it.
std::optional<Rect> shownAbove(const View& view) {
    std::vector<const View*> ancestors;
    for (const View* a = view.superview(); a; a = a->superview())
        ancestors.push_back(a);
    std::optional<Rect> shown;
    // The chain was gathered from the bottom up, but each region depends on the one above it, so
    // it is walked from the root down.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        shown = (*it)->shownRegion(shown);
    return shown;
}

bool insideArea(const View& view, const TrackingArea& area, Point locationInWindow) {
    if (view.isHiddenOrHasHiddenAncestor())
        return false;
    Rect r = (area.options & TrackingInVisibleRect) ? view.visibleRect() : area.rect;
    return r.contains(view.convertFromWindow(locationInWindow));
}

} // namespace

void Window::installTrackingState(View& root) {
    std::vector<std::shared_ptr<View>> views;
    collectTracked(root, shownAbove(root), views);
    Point mouse = mouseLocationOutsideOfEventStream();
    // The assignment in the condition is meant: the state is stored and tested at once. No entered
    // event is sent here, but the view is noted so that a later update can still find it for its
    // exit.
    for (const auto& v : views)
        for (const auto& area : v->trackingAreas())
            if ((area->inside = insideArea(*v, *area, mouse)))
                noteEntered(*v);
}

void Window::updateTracking(Point locationInWindow) {
    if (!content_)
        return;
    std::vector<std::shared_ptr<View>> views;
    collectTracked(*content_, std::nullopt, views);
    // Views the pointer was in and that a scroll took out of sight still hear of the exit.
    for (const auto& weak : entered_)
        if (auto v = weak.lock();
            v && v->window() == this && std::find(views.begin(), views.end(), v) == views.end())
            views.push_back(std::move(v));
    // The list is rebuilt from scratch by the noteEntered calls below, now that its views have
    // been added to the ones to check.
    entered_.clear();
    struct Change {
        std::shared_ptr<View> view;
        bool entered;
    };
    // All changes are worked out before a handler runs, because handlers may alter the tree or the
    // tracking areas being walked. The strong references keep the views alive until their call.
    std::vector<Change> changes;
    for (const auto& v : views) {
        for (const auto& area : v->trackingAreas()) {
            if (!(area->options & TrackingMouseEnteredAndExited))
                continue;
            // In a window that is not visible each area counts as outside, so views that had been
            // entered receive their exits.
            bool inside = visible_ && insideArea(*v, *area, locationInWindow);
            if (inside)
                noteEntered(*v);
            if (inside == area->inside)
                continue;
            area->inside = inside;
            changes.push_back({v, inside});
        }
    }
    // Exits before entries, so a view moved between reports leaving first.
    MouseEvent e;
    e.locationInWindow = locationInWindow;
    e.window = this;
    e.locationOnScreen = convertPointToScreen(locationInWindow);
    for (const auto& c : changes)
        if (!c.entered) {
            e.type = MouseEventType::Exited;
            c.view->mouseExited(e);
        }
    for (const auto& c : changes)
        if (c.entered) {
            e.type = MouseEventType::Entered;
            c.view->mouseEntered(e);
        }
}

void Window::noteEntered(View& view) {
    // Dropping dead entries and refusing duplicates keeps the list no longer than the number of
    // live views entered.
    std::erase_if(entered_, [](const std::weak_ptr<View>& w) { return w.expired(); });
    for (const auto& w : entered_)
        if (w.lock().get() == &view)
            return;
    entered_.push_back(view.weak_from_this());
}

void Window::sendEvent(const MouseEvent& event) {
    // Keep the window alive while a view's handler runs (it may close or drop it).
    auto self = weak_from_this().lock();
    MouseEvent e = event;
    e.window = this;
    if (e.type != MouseEventType::ScrollWheel)
        updateTracking(e.locationInWindow);
    if (!content_)
        return;
    // Held for the whole dispatch, since a handler may replace the content view. The null check
    // comes after the tracking update because its handlers may already have done so.
    auto root = content_;
    switch (e.type) {
    case MouseEventType::LeftDown:
    case MouseEventType::RightDown:
    case MouseEventType::OtherDown: {
        // The content view has no superview, so the window's coordinates are the space that
        // hitTest expects.
        View* hit = root->hitTest(e.locationInWindow);
        if (!hit)
            return;
        auto view = hit->shared_from_this();
        if (e.type == MouseEventType::LeftDown) {
            // Recorded before the handler runs, so that a handler which removes the view also
            // clears the press through viewWillLeave.
            pressed_ = view;
            view->mouseDown(e);
        } else if (e.type == MouseEventType::RightDown) {
            view->rightMouseDown(e);
        } else {
            view->otherMouseDown(e);
        }
        return;
    }
    case MouseEventType::LeftDragged:
        // A drag follows the pressed view even when the pointer has left it; without a live press
        // it is dropped.
        if (auto view = pressed_.lock())
            view->mouseDragged(e);
        return;
    case MouseEventType::LeftUp:
        if (auto view = pressed_.lock()) {
            // Cleared before the handler, which therefore sees the press as finished.
            pressed_.reset();
            view->mouseUp(e);
        }
        return;
    case MouseEventType::ScrollWheel:
        if (View* hit = root->hitTest(e.locationInWindow)) {
            auto view = hit->shared_from_this();
            view->scrollWheel(e);
        }
        return;
    case MouseEventType::Moved: {
        if (View* hit = root->hitTest(e.locationInWindow)) {
            auto view = hit->shared_from_this();
            view->mouseMoved(e);
        }
        return;
    }
    default:
        return;
    }
}

void Window::viewWillLeave(View* view) {
    // A press or focus anywhere in the leaving subtree is given up, the view itself included. The
    // superview links must still be intact here.
    if (auto pressed = pressed_.lock())
        if (pressed->isDescendantOf(view))
            pressed_.reset();
    if (auto focused = firstResponder_.lock())
        if (focused->isDescendantOf(view))
            makeFirstResponder(nullptr);
}

void Window::paint(Canvas& canvas) {
    // Cleared before painting, so a request made while the views draw is kept for another turn.
    needsDisplay_ = false;
    if (!content_)
        return;
    CanvasStateSaver saver(canvas);
    // The window's space has y up; the canvas has y down.
    canvas.concat(AffineTransform{1, 0, 0, -1, 0, frame_.height()});
    const Platform* p = currentPlatform();
    paintView(*content_, canvas, p ? p->mainQueue.mediaTime() : 0);
    // Drawn after the tree and under the same flip, so the ring lies above the content and uses
    // window coordinates.
    paintFocusRing(canvas);
}

Image Window::snapshot(double scale) {
    // Rounded up so that a partial pixel at the edge is kept: 33.3 points at scale 1.5 are 49.95,
    // giving 50 pixels. An empty frame still gets a bitmap of 1 by 1.
    int w = static_cast<int>(std::ceil(frame_.width() * scale));
    int h = static_cast<int>(std::ceil(frame_.height() * scale));
    Image image = Image::bitmap(std::max(w, 1), std::max(h, 1));
    image.paint([&](Canvas& c) {
        c.scale(scale, scale);
        paint(c);
    });
    return image;
}

// Only what can be seen needs repainting while it animates.
static bool animating(const View& view, double t, const std::optional<Rect>& shown) {
    // Hidden or unseen views end the search for their whole subtree, so an animation scrolled out
    // of sight does not count as running.
    if (view.isHidden() || view.isOutOfSight(shown))
        return false;
    if (view.layer() && view.layer()->hasAnimationsRunningAt(t))
        return true;
    const std::optional<Rect> inside = view.shownRegion(shown);
    for (const auto& sub : view.subviews())
        if (animating(*sub, t, inside))
            return true;
    return false;
}

bool Window::hasRunningAnimations() const {
    const Platform* p = currentPlatform();
    return content_ && p && animating(*content_, p->mainQueue.mediaTime(), std::nullopt);
}

void Window::setViewsNeedDisplay() {
    needsDisplay_ = true;
    displayRequested();
}

void Window::display() {
    // Even an explicit display only marks the window and asks for a turn; it does not paint before
    // returning.
    setViewsNeedDisplay();
}

} // namespace tk
