// Keyboard focus: the window's key loop, focus groups, the keyboard model of a menu, the focus
// ring, and keeping the focus on the same control across a new content view.
#include <algorithm>

#include "Canvas.h"
#include "Desktop.h"
#include "Path.h"
#include "ScrollView.h"
#include "View.h"
#include "Window.h"

namespace tk {

namespace {

// Also the margin that scrollToShow leaves around a view, so a wider ring still scrolls fully into
// sight.
constexpr double kRingWidth = 2;
constexpr double kRingRadius = 4;

// One stop of the key loop: a focusable view, or a focus group's members.
struct KeyStop {
    std::vector<View*> members;
    // Moving into a group lands on its selected member, or on the first if none is selected.
    // members must not be empty; collectStops drops groups that have nothing to focus.
    View* entry() const {
        for (View* m : members)
            if (m->accessible().selected)
                return m;
        return members.front();
    }
    bool holds(const View* v) const {
        return std::find(members.begin(), members.end(), v) != members.end();
    }
};

// Gathers views in tree order, a parent before its children. A hidden view shuts out its whole
// subtree but may itself still count, if it is focusable while hidden.
void collectFocusable(View& view, std::vector<View*>& out) {
    if (view.isHidden()) {
        if (view.isFocusableWhileHidden() && view.acceptsFirstResponder())
            out.push_back(&view);
        return;
    }
    if (view.acceptsFirstResponder())
        out.push_back(&view);
    for (const auto& sub : view.subviews())
        collectFocusable(*sub, out);
}

// The stops in tree order, at most `limit` of them.
void collectStops(View& view, std::vector<KeyStop>& out,
                  std::size_t limit = static_cast<std::size_t>(-1)) {
    // Checking on entry is enough, since a call adds at most one stop of its own before it
    // descends.
    if (out.size() >= limit)
        return;
    // A visible group becomes a single stop and the walk ends there: groups nested in it dissolve
    // into its members, and the group view itself is a member if it takes the focus.
    if (view.isFocusGroup() && !view.isHidden()) {
        KeyStop group;
        collectFocusable(view, group.members);
        if (!group.members.empty())
            out.push_back(std::move(group));
        return;
    }
    if (view.isHidden()) {
        if (view.isFocusableWhileHidden() && view.acceptsFirstResponder())
            out.push_back({{&view}});
        return;
    }
    if (view.acceptsFirstResponder())
        out.push_back({{&view}});
    for (const auto& sub : view.subviews())
        collectStops(*sub, out, limit);
}

// The first view in tree order that could take the focus and bears the identifier.
View* focusableWithIdentifier(View& view, const std::string& identifier) {
    if (view.acceptsFirstResponder() && view.identifier() == identifier &&
        (!view.isHidden() || view.isFocusableWhileHidden()))
        return &view;
    if (view.isHidden())
        return nullptr;
    for (const auto& sub : view.subviews())
        if (View* found = focusableWithIdentifier(*sub, identifier))
            return found;
    return nullptr;
}

View* enclosingFocusGroup(View* view) {
    // The search starts at the parent, so a focused view that is itself a group doesn't count as
    // its own.
    for (View* v = view ? view->superview() : nullptr; v; v = v->superview())
        if (v->isFocusGroup())
            return v;
    return nullptr;
}

void notifyChain(View* view) {
    for (View* v = view; v; v = v->superview())
        v->focusDidChange();
}

// Scrolls every enclosing scroll view so that the view (with room for its ring) shows; only the
// keyboard's own moves do, so a rebuild keeps the scroll positions the user left.
void scrollToShow(View& view) {
    const Rect ring = view.bounds().insetBy(-kRingWidth, -kRingWidth);
    for (View* v = view.superview(); v; v = v->superview()) {
        auto* scroll = dynamic_cast<ScrollView*>(v);
        if (!scroll || !scroll->documentView())
            continue;
        // Converted afresh for each scroll view, from the inside out, so an outer one is asked for
        // the place the view has after the inner ones have scrolled.
        scroll->scrollRectToVisible(view.convertRectToView(ring, scroll->documentView().get()));
    }
}

} // namespace

bool View::containsFirstResponder() const {
    Window* w = window();
    View* focused = w ? w->firstResponder() : nullptr;
    return focused && focused->isDescendantOf(this);
}

bool Window::makeFirstResponder(View* view) {
    // A view in another window, or in none, is refused. Null is accepted and clears the focus.
    if (view && view->window() != this)
        return false;
    auto previous = firstResponder_.lock();
    if (previous.get() == view)
        return true;
    // Held weakly, so the focus doesn't keep a discarded view alive. It is set before the
    // notifications, so containsFirstResponder already answers for the new view; an ancestor
    // common to both views is notified twice.
    firstResponder_ = view ? view->weak_from_this() : std::weak_ptr<View>();
    notifyChain(previous.get());
    if (view)
        notifyChain(view);
    if (focusRingShown_)
        setViewsNeedDisplay();
    firstResponderDidChange(previous.get());
    return true;
}

void Window::selectKeyView(bool forward) {
    if (!content_)
        return;
    std::vector<KeyStop> stops;
    collectStops(*content_, stops);
    if (stops.empty())
        return;
    const View* focused = firstResponder();
    const auto n = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t at = -1;
    for (std::ptrdiff_t i = 0; i < n && focused; ++i)
        if (stops[static_cast<std::size_t>(i)].holds(focused))
            at = i;
    // With the focus in no stop, at is -1: going forward enters at the first stop, going back at
    // the last. Otherwise the move wraps. Going back adds n - 1 instead of subtracting 1, as the
    // remainder of a negative number would be negative: with n = 4 and at = 0, (0 + 3) % 4 gives
    // 3.
    std::ptrdiff_t next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    View* target = stops[static_cast<std::size_t>(next)].entry();
    makeFirstResponder(target);
    scrollToShow(*target);
}

void Window::focusInitialView() {
    if (!content_)
        return;
    std::vector<KeyStop> stops;
    // Only the first stop is wanted, so the limit spares collecting the rest of a large tree.
    collectStops(*content_, stops, 1);
    if (!stops.empty())
        makeFirstResponder(stops.front().entry());
}

void Window::restoreFocus(const std::string& identifier) {
    // An empty identifier would match the first focusable view that has none, so it goes straight
    // to the initial view.
    if (content_ && !identifier.empty())
        if (View* same = focusableWithIdentifier(*content_, identifier)) {
            makeFirstResponder(same);
            return;
        }
    focusInitialView();
}

static void moveInGroup(Window& window, int step) {
    View* focused = window.firstResponder();
    View* group = enclosingFocusGroup(focused);
    if (!group)
        return;
    std::vector<View*> members;
    collectFocusable(*group, members);
    auto it = std::find(members.begin(), members.end(), focused);
    if (it == members.end())
        return;
    const auto index = (it - members.begin()) + step;
    // Arrow keys stop at either end of the group, unlike Tab, which wraps around the loop.
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(members.size()))
        return;
    View* target = members[static_cast<std::size_t>(index)];
    window.makeFirstResponder(target);
    scrollToShow(*target);
}

void Window::sendKeyEvent(const KeyEvent& e) {
    // A view's press may close or rebuild the window's content: keep both alive meanwhile.
    auto self = weak_from_this().lock();
    // Escape goes to the desktop's monitors instead of the views, and returns before the step that
    // shows the ring.
    if (e.key == Key::Escape) {
        if (Desktop* desktop = owner())
            desktop->deliverEscapeKey();
        return;
    }
    if (e.key == Key::Other)
        return;
    if (!focusRingShown_) {
        focusRingShown_ = true;
        setViewsNeedDisplay();
    }
    auto focused = firstResponder_.lock();
    // The focused view is asked first, then its ancestors, until one claims the key by returning
    // true. Only an unclaimed key reaches the defaults below.
    for (View* v = focused.get(); v; v = v->superview())
        if (v->keyDown(e))
            return;
    switch (e.key) {
    case Key::Tab:
        selectKeyView(!e.shift);
        return;
    case Key::Left:
    case Key::Up:
        moveInGroup(*this, -1);
        return;
    case Key::Right:
    case Key::Down:
        moveInGroup(*this, 1);
        return;
    case Key::Space:
    case Key::Return:
        // This is the view that had the focus when the key arrived, even if a keyDown has moved it
        // since; the shared pointer keeps it alive through the press.
        if (focused)
            focused->performPress();
        return;
    default:
        return;
    }
}

void Window::setFocusRingColor(OptionalColor color) {
    if (color == focusRingColor_)
        return;
    focusRingColor_ = color;
    if (focusRingShown_)
        setViewsNeedDisplay();
}

// In the window's space (y up), over everything, cut to what shows of the focused view.
void Window::paintFocusRing(Canvas& canvas) {
    View* focused = firstResponder();
    // A view that is focusable while hidden can hold the focus, but gets no ring until it shows.
    if (!focusRingShown_ || !focusRingColor_ || !focused || focused->isHiddenOrHasHiddenAncestor())
        return;
    const Rect visible = focused->visibleRect();
    if (visible.isEmpty())
        return;
    Rect ring = focused->convertRectToView(visible, nullptr);
    // A stroke is centred on its path, so moving the path out by half the width puts the ring just
    // outside the visible part: at width 2 the path lies 1 point out and the stroke covers 0 to 2
    // points.
    ring = ring.insetBy(-kRingWidth / 2, -kRingWidth / 2);
    Path path;
    path.addRoundedRect(ring, kRingRadius);
    StrokeStyle style;
    style.width = kRingWidth;
    canvas.strokePath(path, *focusRingColor_, style);
}

} // namespace tk
