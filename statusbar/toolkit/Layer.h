// Retained drawing layers. A layer has model values (what the program set) and keyed
// animations; presentation values are the model values with the animations evaluated at the
// media clock's now, which is what the renderer draws. Views that want a layer get a backing
// layer; standalone layers (shape and gradient layers, masks) hang below it.
//
// Implicit actions: changing an animatable property of a standalone layer that sits in a layer
// tree animates the change over 0.25 s from its on-screen value, unless a Transaction with
// actions disabled is open. A view's backing layer never animates implicitly.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Animation.h"
#include "Canvas.h"
#include "Color.h"
#include "Geometry.h"
#include "Path.h"

namespace tk {

class View;

// Property keys.
namespace keys {
inline constexpr const char* backgroundColor = "backgroundColor";
inline constexpr const char* borderColor = "borderColor";
inline constexpr const char* borderWidth = "borderWidth";
inline constexpr const char* cornerRadius = "cornerRadius";
inline constexpr const char* opacity = "opacity";
inline constexpr const char* rotationZ = "transform.rotation.z";
inline constexpr const char* position = "position";
inline constexpr const char* bounds = "bounds";
inline constexpr const char* strokeColor = "strokeColor";
inline constexpr const char* fillColor = "fillColor";
inline constexpr const char* lineWidth = "lineWidth";
} // namespace keys

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }

    // Geometry: bounds in the layer's own space, position of the anchor point in the
    // superlayer's space, anchor point in unit coordinates (0.5, 0.5 by default).
    Rect bounds() const;
    void setBounds(const Rect& r);
    Point position() const;
    void setPosition(Point p);
    Point anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(Point p) { anchorPoint_ = p; }
    // The frame in the superlayer's space (ignores rotation).
    Rect frame() const;
    void setFrame(const Rect& r);

    // When set, the layer's sublayers are laid out with y growing downward.
    bool isGeometryFlipped() const { return geometryFlipped_; }
    void setGeometryFlipped(bool flipped) { geometryFlipped_ = flipped; }
    // Whether drawing into this layer happens in a y-down space: the parity of the geometry
    // flips of the layer and its superlayers.
    bool contentsAreFlipped() const;
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double s) { contentsScale_ = s; }

    OptionalColor backgroundColor() const;
    void setBackgroundColor(OptionalColor c);
    OptionalColor borderColor() const;
    void setBorderColor(OptionalColor c);
    double borderWidth() const;
    void setBorderWidth(double w);
    double cornerRadius() const;
    void setCornerRadius(double r);
    double opacity() const;
    void setOpacity(double o);
    // Rotation about the anchor point (radians; positive turns +x toward +y).
    double rotation() const;
    void setRotation(double radians);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) { masksToBounds_ = m; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }

    // The mask's alpha cuts this layer and its sublayers; the mask lies in this layer's space.
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> mask);

    // Sublayers, back to front.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void removeFromSuperlayer();
    Layer* superlayer() const { return superlayer_; }

    // Generic keyed access to model values.
    AnimValue value(const std::string& key) const;
    void setValue(const std::string& key, AnimValue v);

    // Animations, keyed; adding under a key replaces the animation there.
    void addAnimation(BasicAnimation animation, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    const BasicAnimation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;

    // The value on screen at the media clock's now: the model value, or the value of the
    // newest animation of that key path while it runs (or holds its end).
    AnimValue presentationValue(const std::string& key) const;
    OptionalColor presentationColor(const std::string& key) const;
    double presentationDouble(const std::string& key) const;
    // The same at an explicit media time.
    AnimValue valueAt(const std::string& key, double mediaTime) const;
    // A layer's local time for a media time (layers here keep no time offsets).
    double convertTime(double mediaTime) const { return mediaTime; }

    // The view this layer backs, if any.
    View* owningView() const { return view_; }
    // Whether an animation of this layer or a sublayer (or the mask) is still changing values
    // at media time t, so that the screen must be repainted.
    bool hasAnimationsRunningAt(double t) const;

    // Draws the layer's own content (not the background, border or sublayers) in its bounds
    // space, from presentation values at time t.
    virtual void drawContents(Canvas& canvas, double t) const;

protected:
    double doubleValue(const std::string& key, double fallback) const;
    OptionalColor colorValue(const std::string& key) const;

private:
    friend class View;
    struct Running {
        std::uint64_t id;
        BasicAnimation animation;
    };
    void scheduleCompletion(const std::string& key, std::uint64_t id, double end);
    // Marks the view whose layer tree holds this layer for display.
    void setNeedsDisplay() const;
    void finishAnimation(const std::string& key, std::uint64_t id);
    bool implicitActionsAllowed() const;

    std::map<std::string, AnimValue, std::less<>> model_;
    std::map<std::string, Running, std::less<>> animations_;
    std::vector<std::string> animationOrder_;
    Point anchorPoint_{0.5, 0.5};
    bool geometryFlipped_ = false;
    bool masksToBounds_ = false;
    bool hidden_ = false;
    bool opaque_ = false;
    double contentsScale_ = 1;
    std::shared_ptr<Layer> mask_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    View* view_ = nullptr;
};

class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> make() { return std::make_shared<ShapeLayer>(); }

    const std::optional<Path>& path() const { return path_; }
    void setPath(std::optional<Path> p) { path_ = std::move(p); }
    // No fill by default (unlike some platforms, where it is black).
    OptionalColor fillColor() const;
    void setFillColor(OptionalColor c);
    OptionalColor strokeColor() const;
    void setStrokeColor(OptionalColor c);
    double lineWidth() const;
    void setLineWidth(double w);
    LineCap lineCap() const { return lineCap_; }
    void setLineCap(LineCap c) { lineCap_ = c; }
    LineJoin lineJoin() const { return lineJoin_; }
    void setLineJoin(LineJoin j) { lineJoin_ = j; }
    FillRule fillRule() const { return fillRule_; }
    void setFillRule(FillRule r) { fillRule_ = r; }
    const std::vector<double>& lineDashPattern() const { return dashes_; }
    void setLineDashPattern(std::vector<double> d, double phase = 0) {
        dashes_ = std::move(d);
        dashPhase_ = phase;
    }

    void drawContents(Canvas& canvas, double t) const override;

private:
    std::optional<Path> path_;
    LineCap lineCap_ = LineCap::Butt;
    LineJoin lineJoin_ = LineJoin::Miter;
    FillRule fillRule_ = FillRule::NonZero;
    std::vector<double> dashes_;
    double dashPhase_ = 0;
};

// A linear gradient over the layer's bounds. Start and end points are unit coordinates of the
// bounds ((0, 0.5) to (1, 0.5) runs left to right); locations default to evenly spread.
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> make() { return std::make_shared<GradientLayer>(); }

    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> c) { colors_ = std::move(c); }
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> l) { locations_ = std::move(l); }
    Point startPoint() const { return start_; }
    void setStartPoint(Point p) { start_ = p; }
    Point endPoint() const { return end_; }
    void setEndPoint(Point p) { end_ = p; }

    void drawContents(Canvas& canvas, double t) const override;

private:
    std::vector<Color> colors_;
    std::vector<double> locations_;
    Point start_{0.5, 0};
    Point end_{0.5, 1};
};

// Groups property changes on the current thread; with actions disabled, no implicit animation
// is made for changes inside it. Nests; the innermost setting wins.
class Transaction {
public:
    explicit Transaction(bool disableActions = true);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    static bool actionsDisabled();
    static void setDisableActions(bool disable);
};

} // namespace tk
