// The retained-mode view tree. A view has a frame in its superview's space and bounds in its
// own; a flipped view's space has its origin at the top-left with y growing down, an unflipped
// one at the bottom-left with y up. Views are always owned by std::shared_ptr (subviews are
// strong, the superview link is not). Setters store and mark the view for display; nothing
// paints on the spot: the window paints the tree on its next turn.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Accessible.h"
#include "Canvas.h"
#include "Event.h"
#include "Geometry.h"

namespace tk {

class Layer;
class Window;

enum TrackingOptions : unsigned {
    TrackingMouseEnteredAndExited = 0x01,
    TrackingMouseMoved = 0x02,
    TrackingActiveAlways = 0x80,
    TrackingInVisibleRect = 0x200,
};

struct TrackingArea {
    Rect rect; // in the view's bounds space; ignored with TrackingInVisibleRect
    unsigned options = TrackingMouseEnteredAndExited | TrackingActiveAlways | TrackingInVisibleRect;
    bool inside = false; // kept by the window: whether the pointer is in the area now
};

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <typename T, typename... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // Geometry.
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin);
    virtual void setFrameSize(Size size);
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    void setBoundsOrigin(Point origin);
    virtual bool isFlipped() const { return false; }
    // The part of the bounds not clipped away by enclosing scroll views.
    Rect visibleRect() const;
    // Whether what the view and its subviews draw is cut to its bounds (clipsToBounds, or a
    // layer that masks to its bounds).
    bool clipsSubviews() const;
    // What can be seen of this view's bounds space, given what can be seen of its superview's
    // (none: nothing above clips).
    std::optional<Rect> shownRegion(const std::optional<Rect>& shownInSuperview) const;
    // Whether the frame lies wholly outside what can be seen of the superview's space. Below a
    // clipping view a view draws inside its frame, so such a view and its subtree are neither
    // painted nor tracked: a long list costs what its visible part costs.
    bool isOutOfSight(const std::optional<Rect>& shownInSuperview) const;

    // The tree.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Calls f on each subview, back to front, holding it for the call. Walks that run hooks use
    // it rather than a copy of the list: a list of thousands copied at every level of every walk
    // costs more than the walk.
    template <typename F>
    void forEachSubview(F&& f) const {
        for (std::size_t i = 0; i < subviews_.size(); ++i) {
            std::shared_ptr<View> sub = subviews_[i];
            f(*sub);
        }
    }
    void addSubview(std::shared_ptr<View> view);
    // Inserts below `sibling`, or behind every subview when sibling is null.
    void addSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    bool isDescendantOf(const View* ancestor) const;
    Window* window() const;

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // Hidden itself or inside a hidden ancestor.
    bool isHiddenOrHasHiddenAncestor() const;
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string tip) { toolTip_ = std::move(tip); }
    // Stored only: views here never resize with their superview.
    bool autoresizes() const { return autoresizes_; }
    void setAutoresizes(bool a) { autoresizes_ = a; }
    // The appearance asked for this subtree (dark or light), or inherited when none.
    std::optional<bool> appearanceDark() const { return appearanceDark_; }
    void setAppearanceDark(std::optional<bool> dark);
    bool effectiveAppearanceDark() const;
    virtual void viewDidChangeEffectiveAppearance() {}

    // What a screen reader is told; a change in a window is reported to it.
    const Accessible& accessible() const { return accessible_; }
    void setAccessible(Accessible accessible);
    void setAccessibleSelected(bool selected);

    // Keyboard focus. A view that accepts it is a stop of the window's key loop (in tree
    // order); the members of a focus group are one stop, entered at the selected member, and
    // the arrow keys move between them. A hidden view is no stop unless it shows itself when
    // focused (its superview reveals it).
    virtual bool acceptsFirstResponder() const { return false; }
    bool isFocusGroup() const { return focusGroup_; }
    void setFocusGroup(bool group) { focusGroup_ = group; }
    bool isFocusableWhileHidden() const { return focusableWhileHidden_; }
    void setFocusableWhileHidden(bool focusable) { focusableWhileHidden_ = focusable; }
    // Names the view across rebuilds: a new content view gives the focus to the view that
    // bears the identifier the focused one bore.
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    // Whether the window's focus is this view or one of its descendants.
    bool containsFirstResponder() const;
    // Called on the views that gain or lose the focus and on their ancestors.
    virtual void focusDidChange() {}
    // The view's primary action (Space or Return, a screen reader's press): true when the view
    // has one and took it.
    virtual bool performPress() { return false; }
    // A key the focused view (or a view up its superview chain) takes before the window's
    // keyboard model does; true when taken.
    virtual bool keyDown(const KeyEvent&) { return false; }

    // Coordinate conversion. A null view means the window's coordinates.
    Point convertPointFromView(Point p, const View* from) const;
    Point convertPointToView(Point p, const View* to) const;
    Rect convertRectToView(const Rect& r, const View* to) const;
    Point convertFromWindow(Point p) const { return convertPointFromView(p, nullptr); }
    // Maps this view's bounds space into its superview's space.
    AffineTransform transformToSuperview() const;
    // Maps this view's bounds space into the window's coordinates (y up).
    AffineTransform transformToWindow() const;

    // Hit testing: point in the superview's space; the deepest visible view containing it.
    virtual View* hitTest(Point pointInSuperview);

    // Tracking areas.
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const {
        return trackingAreas_;
    }
    std::shared_ptr<TrackingArea> addTrackingArea(const Rect& rect, unsigned options);
    void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
    void removeAllTrackingAreas();
    // Called when the view enters a window and when its frame changes.
    virtual void updateTrackingAreas() {}

    // Mouse events. The defaults pass the event on to the superview (the responder chain).
    virtual void mouseDown(const MouseEvent& e);
    virtual void mouseDragged(const MouseEvent& e);
    virtual void mouseUp(const MouseEvent& e);
    virtual void rightMouseDown(const MouseEvent& e);
    virtual void otherMouseDown(const MouseEvent& e);
    virtual void scrollWheel(const MouseEvent& e);
    virtual void mouseEntered(const MouseEvent&) {}
    virtual void mouseExited(const MouseEvent&) {}
    virtual void mouseMoved(const MouseEvent&) {}
    // Whether a click that brings the window forward also acts on the view.
    virtual bool acceptsFirstMouse(const MouseEvent*) const { return false; }

    // Drawing.
    virtual void drawRect(Canvas& canvas, const Rect& dirty);
    virtual void viewWillDraw() {}
    virtual bool isOpaque() const { return false; }
    // Whether drawing of the view and its subviews is cut to its bounds (clip views).
    virtual bool clipsToBounds() const { return false; }
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool needs = true);
    void clearNeedsDisplay() { needsDisplay_ = false; }

    // Layer backing. A layer-backed view paints its layer's background, border and corner
    // radius beneath its own drawing, its layer's sublayers above it, and clips its subviews
    // to the rounded bounds when the layer masks to bounds.
    bool wantsLayer() const { return layer_ != nullptr; }
    void setWantsLayer(bool wants);
    Layer* layer() const { return layer_.get(); }
    const std::shared_ptr<Layer>& layerPtr() const { return layer_; }

    // Lifecycle hooks.
    virtual void viewDidMoveToWindow() {}
    virtual void viewDidChangeBackingProperties() {}

    // The window's current pointer location read outside the event stream, in this view's
    // bounds space; none when the view has no window.
    std::optional<Point> mouseLocationInView() const;

private:
    friend class Window;
    void setWindowForTree(Window* window);
    void moveTreeToWindow(Window* window);
    void syncLayerGeometry();
    void frameDidChange();
    void appearanceDidChange();

    Rect frame_;
    Point boundsOrigin_;
    View* superview_ = nullptr;
    Window* window_ = nullptr; // set on the content view's tree by the window
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
    std::shared_ptr<Layer> layer_;
    std::string toolTip_;
    std::string identifier_;
    Accessible accessible_;
    std::optional<bool> appearanceDark_;
    double alpha_ = 1;
    bool hidden_ = false;
    bool autoresizes_ = true;
    bool needsDisplay_ = true;
    bool focusGroup_ = false;
    bool focusableWhileHidden_ = false;
};

// A view whose space has its origin at the top-left.
class FlippedView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

} // namespace tk
