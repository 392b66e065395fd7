/*
 * Keeps the view tree, its coordinate spaces and the state each view shares with its window and
 * layer. Geometry changes run through frameDidChange, which updates the layer, lets tracking areas
 * be rebuilt and asks the window for a repaint. Adding or removing a view walks its subtree to set
 * the window pointer and run the hooks. Conversions compose the transforms of the superview chain,
 * and unhandled mouse events climb that same chain. Superview, window and layer back links are raw
 * pointers, so they must be cleared before their target goes away.
 */
#include "View.h"

#include <algorithm>

#include "Layer.h"
#include "Platform.h"
#include "Window.h"

namespace tk {

View::View(const Rect& frame) : frame_(frame) {}

View::~View() {
    // Subviews and the layer may have other owners and outlive this view, so their raw links back
    // to it are cleared.
    for (auto& sub : subviews_)
        sub->superview_ = nullptr;
    if (layer_)
        layer_->view_ = nullptr;
}

void View::setFrame(const Rect& frame) {
    if (frame == frame_)
        return;
    bool sizeChanged = !(frame.size == frame_.size);
    // The origin is stored before the virtual setFrameSize runs, so an override already sees the
    // new position. The base setFrameSize calls frameDidChange itself, which is why the other
    // branch does so only for a pure move.
    frame_.origin = frame.origin;
    if (sizeChanged)
        setFrameSize(frame.size); // lets subclasses see size changes
    else
        frameDidChange();
}

void View::setFrameOrigin(Point origin) {
    setFrame({origin, frame_.size});
}

void View::setFrameSize(Size size) {
    frame_.size = size;
    frameDidChange();
}

void View::frameDidChange() {
    syncLayerGeometry();
    if (window_)
        updateTrackingAreas();
    setNeedsDisplay();
}

void View::setBoundsOrigin(Point origin) {
    if (origin == boundsOrigin_)
        return;
    boundsOrigin_ = origin;
    setNeedsDisplay();
}

Rect View::visibleRect() const {
    // Walk up once, cutting the rectangle to each ancestor's bounds in that ancestor's space.
    Rect r = bounds();
    // toAncestor gathers the steps from this view's space up to the ancestor reached so far. The
    // surviving rectangle ends up in the topmost space, and the inverse brings it back into this
    // view's bounds space.
    AffineTransform toAncestor;
    const View* v = this;
    for (; v->superview_; v = v->superview_) {
        const AffineTransform step = v->transformToSuperview();
        toAncestor = step.after(toAncestor);
        r = applyToRect(step, r).intersection(v->superview_->bounds());
        if (r.isEmpty())
            return {};
    }
    return applyToRect(toAncestor.inverted(), r);
}

bool View::clipsSubviews() const {
    return clipsToBounds() || (layer_ && layer_->masksToBounds());
}

std::optional<Rect> View::shownRegion(const std::optional<Rect>& shownInSuperview) const {
    // No value means no limit, while an empty rectangle means nothing can be seen; the two must
    // not be mixed up.
    std::optional<Rect> shown;
    if (shownInSuperview)
        shown = applyToRect(transformToSuperview().inverted(), *shownInSuperview);
    if (clipsSubviews())
        shown = shown ? shown->intersection(bounds()) : bounds();
    return shown;
}

bool View::isOutOfSight(const std::optional<Rect>& shownInSuperview) const {
    // For a clip view scrolled to y 300 and 400 high, 300 to 700 can be seen, so a row whose frame
    // starts at y 800 is out of sight. Without a limit from above the answer is false.
    return shownInSuperview && shownInSuperview->intersection(frame_).isEmpty();
}

void View::addSubview(std::shared_ptr<View> view) {
    if (!view || view.get() == this)
        return;
    // Leaving the old parent first keeps a view in one subview list at a time; adding a view again
    // to the same parent moves it to the front.
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
    if (window_)
        view->setWindowForTree(window_);
    setNeedsDisplay();
}

void View::addSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    if (!view || view.get() == this)
        return;
    view->removeFromSuperview();
    view->superview_ = this;
    // The sibling is looked up after the removal above, which may have shifted the elements of
    // this same vector. An unknown sibling is treated like null: the view goes behind all others.
    auto it =
        std::find_if(subviews_.begin(), subviews_.end(),
                     [sibling](const std::shared_ptr<View>& v) { return v.get() == sibling; });
    if (sibling == nullptr || it == subviews_.end())
        it = subviews_.begin();
    subviews_.insert(it, view);
    if (window_)
        view->setWindowForTree(window_);
    setNeedsDisplay();
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent)
        return;
    // Keep this view alive until it has left the tree.
    auto self = shared_from_this();
    // The window must hear of this while superview_ is still set, because it finds a pressed or
    // focused descendant by walking up those links.
    if (window_)
        window_->viewWillLeave(this);
    setWindowForTree(nullptr);
    superview_ = nullptr;
    auto& subs = parent->subviews_;
    subs.erase(std::remove_if(subs.begin(), subs.end(),
                              [this](const std::shared_ptr<View>& v) { return v.get() == this; }),
               subs.end());
    parent->setNeedsDisplay();
}

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == ancestor)
            return true;
    return false;
}

Window* View::window() const {
    return window_;
}

void View::setWindowForTree(Window* window) {
    if (!window) {
        moveTreeToWindow(nullptr);
        return;
    }
    // The pointer is read once for the whole subtree, and the tracking state is set once for it.
    Window::PointerSnapshot pointer(*window);
    moveTreeToWindow(window);
    // A viewDidMoveToWindow hook may have moved or removed this view meanwhile; tracking state is
    // then not installed for a window it has left.
    if (window_ != window)
        return;
    window->setViewsNeedDisplay();
    window->installTrackingState(*this);
}

void View::moveTreeToWindow(Window* window) {
    // The subtree is walked even when this view's own window is unchanged; only the hooks below
    // depend on the change. A subview's hook runs before its parent's.
    bool changed = window_ != window;
    window_ = window;
    // Children first see the new window too; hooks run after the whole subtree moved.
    forEachSubview([window](View& sub) { sub.moveTreeToWindow(window); });
    if (!changed)
        return;
    if (window) {
        needsDisplay_ = true;
        updateTrackingAreas();
    }
    viewDidMoveToWindow();
}

void View::setHidden(bool hidden) {
    if (hidden == hidden_)
        return;
    hidden_ = hidden;
    // The superview is marked because it has to repaint the area the view covered or will cover.
    if (superview_)
        superview_->setNeedsDisplay();
    else
        setNeedsDisplay();
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_)
            return true;
    return false;
}

void View::setAlphaValue(double alpha) {
    if (alpha == alpha_)
        return;
    alpha_ = alpha;
    setNeedsDisplay();
}

void View::setAppearanceDark(std::optional<bool> dark) {
    if (dark == appearanceDark_)
        return;
    appearanceDark_ = dark;
    appearanceDidChange();
}

void View::appearanceDidChange() {
    viewDidChangeEffectiveAppearance();
    setNeedsDisplay();
    forEachSubview([](View& sub) {
        // A subview with its own setting keeps it, and its subtree inherits from it, so the change
        // stops there.
        if (!sub.appearanceDark_)
            sub.appearanceDidChange();
    });
}

bool View::effectiveAppearanceDark() const {
    // The nearest setting on the chain wins, then the window's, then the desktop's; without a
    // platform the result is light.
    for (const View* v = this; v; v = v->superview_)
        if (v->appearanceDark_)
            return *v->appearanceDark_;
    if (window_ && window_->appearanceDark())
        return *window_->appearanceDark();
    const Platform* p = currentPlatform();
    return p && p->desktop.isDarkAppearance();
}

AffineTransform View::transformToSuperview() const {
    bool superFlipped = superview_ ? superview_->isFlipped() : false;
    // Three steps: take off the scroll offset, mirror y if the two spaces differ in direction,
    // then move to the frame's origin. For a flipped view with frame (10, 20, 100, 50) in an
    // unflipped superview, (0, 0) is mirrored to (0, 50) and lands at (10, 70), the top-left
    // corner.
    AffineTransform t = AffineTransform::translation(-boundsOrigin_.x, -boundsOrigin_.y);
    if (superFlipped != isFlipped())
        t = AffineTransform{1, 0, 0, -1, 0, frame_.height()}.after(t);
    return AffineTransform::translation(frame_.minX(), frame_.minY()).after(t);
}

AffineTransform View::transformToWindow() const {
    AffineTransform t = transformToSuperview();
    for (const View* v = superview_; v; v = v->superview_)
        t = v->transformToSuperview().after(t);
    return t;
}

Point View::convertPointFromView(Point p, const View* from) const {
    // Conversions between two views go through window coordinates, so they need a common root but
    // no direct kinship.
    Point inWindow = from ? from->transformToWindow().apply(p) : p;
    return transformToWindow().inverted().apply(inWindow);
}

Point View::convertPointToView(Point p, const View* to) const {
    Point inWindow = transformToWindow().apply(p);
    return to ? to->transformToWindow().inverted().apply(inWindow) : inWindow;
}

Rect View::convertRectToView(const Rect& r, const View* to) const {
    AffineTransform t = transformToWindow();
    if (to)
        t = to->transformToWindow().inverted().after(t);
    return applyToRect(t, r);
}

View* View::hitTest(Point pointInSuperview) {
    if (hidden_)
        return nullptr;
    // Most siblings of a long list are passed over here, without a transform.
    if (pointInSuperview.x < frame_.minX() || pointInSuperview.x > frame_.maxX() ||
        pointInSuperview.y < frame_.minY() || pointInSuperview.y > frame_.maxY())
        return nullptr;
    Point local = transformToSuperview().inverted().apply(pointInSuperview);
    if (!bounds().contains(local))
        return nullptr;
    // Subviews are stored back to front, so the reverse walk lets the frontmost one win. A view
    // returns itself when no subview takes the point.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(local))
            return hit;
    return this;
}

std::shared_ptr<TrackingArea> View::addTrackingArea(const Rect& rect, unsigned options) {
    auto area = std::make_shared<TrackingArea>();
    area->rect = rect;
    area->options = options;
    // The starting state is set without an event, so the window's next tracking update reports
    // only a real crossing.
    if (auto mouse = mouseLocationInView()) {
        Rect r = (options & TrackingInVisibleRect) ? visibleRect() : rect;
        area->inside = r.contains(*mouse) && !isHiddenOrHasHiddenAncestor();
    }
    trackingAreas_.push_back(area);
    return area;
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    trackingAreas_.erase(std::remove(trackingAreas_.begin(), trackingAreas_.end(), area),
                         trackingAreas_.end());
}

void View::removeAllTrackingAreas() {
    trackingAreas_.clear();
}

void View::mouseDown(const MouseEvent& e) {
    if (superview_)
        superview_->mouseDown(e);
}
void View::mouseDragged(const MouseEvent& e) {
    if (superview_)
        superview_->mouseDragged(e);
}
void View::mouseUp(const MouseEvent& e) {
    if (superview_)
        superview_->mouseUp(e);
}
void View::rightMouseDown(const MouseEvent& e) {
    if (superview_)
        superview_->rightMouseDown(e);
}
void View::otherMouseDown(const MouseEvent& e) {
    if (superview_)
        superview_->otherMouseDown(e);
}
void View::scrollWheel(const MouseEvent& e) {
    if (superview_)
        superview_->scrollWheel(e);
}

void View::drawRect(Canvas&, const Rect&) {}

void View::setNeedsDisplay(bool needs) {
    needsDisplay_ = needs;
    if (needs && window_)
        window_->setViewsNeedDisplay();
}

void View::setWantsLayer(bool wants) {
    if (wants == wantsLayer())
        return;
    if (!wants) {
        // Someone else may still hold the layer, so its link to this view is cut before this
        // reference is dropped.
        layer_->view_ = nullptr;
        layer_.reset();
        return;
    }
    layer_ = std::make_shared<Layer>();
    layer_->view_ = this;
    syncLayerGeometry();
}

void View::syncLayerGeometry() {
    if (!layer_)
        return;
    Transaction noActions;
    bool superFlipped = superview_ ? superview_->isFlipped() : false;
    layer_->geometryFlipped_ = isFlipped() != superFlipped;
    // The layer's position is the centre of the frame: (10, 20, 100, 50) gives (60, 45). Its
    // bounds start at zero whatever the view's scroll offset.
    layer_->model_[keys::bounds] = Rect{{}, frame_.size};
    layer_->model_[keys::position] =
        Point{frame_.minX() + frame_.width() * 0.5, frame_.minY() + frame_.height() * 0.5};
}

std::optional<Point> View::mouseLocationInView() const {
    if (!window_)
        return std::nullopt;
    return convertFromWindow(window_->mouseLocationOutsideOfEventStream());
}

} // namespace tk
