// A top-level window of the application: a frame in screen coordinates (origin at the
// bottom-left of the primary screen, y up), a level, visibility and key state, and a content
// view. The window routes mouse events into its view tree (hit testing, the pressed view,
// tracking areas) and paints the tree into a canvas; backends subclass it to show it on screen.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Color.h"
#include "Event.h"
#include "Geometry.h"
#include "Image.h"
#include "View.h"

namespace tk {

class Desktop;
struct Screen;

namespace levels {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int status = 25;
inline constexpr int popUpMenu = 101;
} // namespace levels

class Window : public std::enable_shared_from_this<Window> {
public:
    Window();
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Geometry, in screen coordinates.
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame, bool display = false);
    void setContentSize(Size size);
    virtual double backingScaleFactor() const;
    // The screen holding most of the window; none when it lies on no screen.
    std::optional<Screen> screen() const;

    const std::shared_ptr<View>& contentView() const { return content_; }
    void setContentView(std::shared_ptr<View> view);

    // Ordering. Visible windows are kept in a front-to-back order by the desktop.
    int level() const { return level_; }
    void setLevel(int level);
    bool isVisible() const { return visible_; }
    // Brings the window to the front of its level; neither call activates the application.
    void orderFront();
    void orderFrontRegardless();
    void orderOut();
    void orderBack();
    void makeKeyAndOrderFront();
    void makeKeyWindow();
    bool isKeyWindow() const;

    // The appearance the window's views resolve colours in; none follows the system.
    std::optional<bool> appearanceDark() const { return appearanceDark_; }
    void setAppearanceDark(std::optional<bool> dark);

    // Pointer location in window coordinates, read outside the event stream.
    Point mouseLocationOutsideOfEventStream() const;
    // While one lives, the pointer is read once and every query answers that reading: a tree of
    // thousands of views entering the window asks the desktop once, not once per view.
    class PointerSnapshot {
    public:
        explicit PointerSnapshot(Window& window);
        ~PointerSnapshot();
        PointerSnapshot(const PointerSnapshot&) = delete;
        PointerSnapshot& operator=(const PointerSnapshot&) = delete;

    private:
        Window& window_;
        bool outermost_;
    };
    Point convertPointFromScreen(Point p) const {
        return {p.x - frame_.minX(), p.y - frame_.minY()};
    }
    Point convertPointToScreen(Point p) const { return {p.x + frame_.minX(), p.y + frame_.minY()}; }
    Rect convertRectToScreen(const Rect& r) const {
        return {convertPointToScreen(r.origin), r.size};
    }

    // Event routing: mouse downs go to the hit view, drags and the release to the view that
    // took the down; moves update tracking areas (entered and exited); wheel events go to the
    // view under the pointer. Events pass up the responder chain by the views' defaults.
    void sendEvent(const MouseEvent& e);
    // Re-evaluates the tracking areas of the views in sight, and of those the pointer was in,
    // against a pointer location (window coordinates).
    void updateTracking(Point locationInWindow);

    // Keyboard focus and the keyboard model of a menu: Tab and Shift+Tab walk the key loop
    // (wrapping), the arrows move within a focus group, Space and Return press the focused
    // view, Escape goes to the desktop's Escape monitors. Focus starts, when the window is
    // ordered front, on the selected member of the first stop's group (else the first stop);
    // a new content view keeps it on the view of the same identifier. Ordering out drops it.
    View* firstResponder() const { return firstResponder_.lock().get(); }
    // Focuses the view (null clears); false when the view is not in this window's tree.
    bool makeFirstResponder(View* view);
    // Moves the focus to the next (or previous) stop of the key loop and scrolls it into view.
    void selectKeyView(bool forward);
    void sendKeyEvent(const KeyEvent& e);
    // Whether the focus is shown: once a key has been used since the window was ordered front,
    // as menus show it only to keyboard users.
    bool isFocusRingShown() const { return focusRingShown_; }
    // The ring drawn around the focused view; none draws no ring.
    void setFocusRingColor(OptionalColor color);

    // Painting: the content view tree at the media clock's now, into a canvas whose space is
    // the window's content with y down and one unit per point.
    void paint(Canvas& canvas);
    // The content painted into a bitmap of ceil(size × scale) pixels.
    Image snapshot(double scale = 1);
    // Asks the backend to repaint soon; setNeedsDisplay on any view of the tree ends here.
    void setViewsNeedDisplay();
    // Whether a layer of the visible tree is animating at the media clock's now; a backend
    // keeps repainting while this holds.
    bool hasRunningAnimations() const;
    void display();

protected:
    // Backend hooks, called after the state changed.
    virtual void frameDidChange() {}
    virtual void visibilityDidChange() {}
    virtual void displayRequested() {}
    virtual void configurationDidChange() {}
    // Accessibility hooks: the content view is about to be replaced and was replaced, the
    // focus moved, a view's accessible model changed.
    virtual void contentViewWillChange() {}
    virtual void contentViewDidChange() {}
    virtual void firstResponderDidChange(View* previous) { (void)previous; }
    virtual void accessibleDidChange(View& view, AccessibleChange change) {
        (void)view;
        (void)change;
    }

private:
    friend class Desktop;
    friend class View;
    void viewWillLeave(View* view);
    void installTrackingState(View& root);
    void restoreFocus(const std::string& identifier);
    void focusInitialView();
    void paintFocusRing(Canvas& canvas);
    void noteEntered(View& view);
    // The desktop this window was created on, while it exists.
    Desktop* owner() const { return ownerLife_.expired() ? nullptr : owner_; }

    Desktop* owner_ = nullptr;
    std::weak_ptr<void> ownerLife_;

    Rect frame_{0, 0, 100, 100};
    std::shared_ptr<View> content_;
    std::weak_ptr<View> pressed_;
    std::weak_ptr<View> firstResponder_;
    OptionalColor focusRingColor_;
    bool focusRingShown_ = false;
    // Views with a tracking area the pointer is in: they hear of the exit even when a scroll
    // has taken them out of sight.
    std::vector<std::weak_ptr<View>> entered_;
    std::optional<Point> pointerSnapshot_;
    int level_ = levels::normal;
    std::optional<bool> appearanceDark_;
    bool visible_ = false;
    bool needsDisplay_ = false;
    double backingScale_ = 0;
};

} // namespace tk
