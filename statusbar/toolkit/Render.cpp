/*
 * Paints a view tree and its layers back to front onto a canvas, with animated values all read at
 * one time t. Each node applies its transform, then draws background, own content, sublayers,
 * subviews if it is a view, border and mask. Nodes that are translucent or masked are drawn into a
 * transparency layer first, so opacity and mask act on the finished whole. Canvas state is saved
 * and restored around each node, which keeps its transform and clip from reaching siblings.
 */
#include "Render.h"

#include <optional>

#include "Canvas.h"
#include "Layer.h"
#include "View.h"

namespace tk {

namespace {

Rect presentedBounds(const Layer& layer, double t) {
    AnimValue v = layer.valueAt(keys::bounds, t);
    if (auto* r = std::get_if<Rect>(&v))
        return *r;
    return {};
}

OptionalColor colorAt(const Layer& layer, const char* key, double t) {
    AnimValue v = layer.valueAt(key, t);
    // A key that holds no color at time t yields no color, and the callers then skip that part.
    if (auto* c = std::get_if<Color>(&v))
        return *c;
    return std::nullopt;
}

double doubleAt(const Layer& layer, const char* key, double t, double fallback) {
    AnimValue v = layer.valueAt(key, t);
    if (auto* d = std::get_if<double>(&v))
        return *d;
    return fallback;
}

// Maps a standalone layer's bounds space into its superlayer's space.
AffineTransform layerTransform(const Layer& layer, double t) {
    Rect b = presentedBounds(layer, t);
    AnimValue pv = layer.valueAt(keys::position, t);
    Point pos = std::get_if<Point>(&pv) ? std::get<Point>(pv) : Point{};
    Point anchor = layer.anchorPoint();
    // The steps run from bounds space outward: move the bounds origin to zero, flip, put the
    // anchor at zero, rotate, then move to the position. Rotation has to follow the anchor shift
    // to turn about the anchor. With bounds 100 by 50 at the origin, a centred anchor and position
    // (200, 100), the point (0, 0) lands at (150, 75), or at (150, 125) when flipped.
    AffineTransform m = AffineTransform::translation(-b.minX(), -b.minY());
    if (layer.isGeometryFlipped())
        m = AffineTransform{1, 0, 0, -1, 0, b.height()}.after(m);
    m = AffineTransform::translation(-anchor.x * b.width(), -anchor.y * b.height()).after(m);
    double rz = doubleAt(layer, keys::rotationZ, t, 0);
    if (rz != 0)
        m = AffineTransform::rotation(rz).after(m);
    return AffineTransform::translation(pos.x, pos.y).after(m);
}

void paintBackground(const Layer& layer, const Rect& bounds, Canvas& canvas, double t) {
    if (auto bg = colorAt(layer, keys::backgroundColor, t); bg && bg->alpha > 0)
        canvas.fillRoundedRect(bounds, doubleAt(layer, keys::cornerRadius, t, 0), *bg);
}

void paintBorder(const Layer& layer, const Rect& bounds, Canvas& canvas, double t) {
    double width = doubleAt(layer, keys::borderWidth, t, 0);
    auto color = colorAt(layer, keys::borderColor, t);
    if (!(width > 0) || !color)
        return;
    Path path;
    double radius = doubleAt(layer, keys::cornerRadius, t, 0);
    // A stroke is centred on its path, so the path is inset by half the width to keep the border
    // inside the bounds. Width 2 and radius 8 give an inset of 1 and a path radius of 7, whose
    // outer edge has radius 8 again.
    path.addRoundedRect(bounds.insetBy(width / 2, width / 2), std::max(0.0, radius - width / 2));
    StrokeStyle style;
    style.width = width;
    canvas.strokePath(path, *color, style);
}

void clipToLayer(const Layer& layer, const Rect& bounds, Canvas& canvas, double t) {
    double radius = doubleAt(layer, keys::cornerRadius, t, 0);
    if (radius <= 0) {
        canvas.clipToRect(bounds);
        return;
    }
    Path path;
    path.addRoundedRect(bounds, radius);
    canvas.clipToPath(path);
}

void paintMask(const Layer& layer, Canvas& canvas, double t) {
    if (!layer.mask())
        return;
    // Keeps what is already drawn only where the mask has alpha. This needs the caller's open
    // transparency layer; without it the mask would also cut whatever lies behind.
    canvas.setCompositionMode(CompositionMode::DestinationIn);
    paintLayer(*layer.mask(), canvas, t);
    canvas.setCompositionMode(CompositionMode::SourceOver);
}

} // namespace

void paintLayer(const Layer& layer, Canvas& canvas, double t) {
    if (layer.isHidden())
        return;
    double opacity = doubleAt(layer, keys::opacity, t, 1);
    if (opacity <= 0)
        return;
    CanvasStateSaver saver(canvas);
    canvas.concat(layerTransform(layer, t));
    Rect bounds = presentedBounds(layer, t);
    // Opacity is applied once to the group, so overlapping sublayers do not show through each
    // other.
    bool group = opacity < 1 || layer.mask();
    if (group)
        canvas.beginTransparencyLayer(bounds, opacity);
    paintBackground(layer, bounds, canvas, t);
    {
        // The clip covers content and sublayers only; it is gone before the border is drawn over
        // them.
        CanvasStateSaver clip(canvas);
        if (layer.masksToBounds())
            clipToLayer(layer, bounds, canvas, t);
        layer.drawContents(canvas, t);
        for (const auto& sub : layer.sublayers())
            paintLayer(*sub, canvas, t);
    }
    paintBorder(layer, bounds, canvas, t);
    paintMask(layer, canvas, t);
    if (group)
        canvas.endTransparencyLayer();
}

namespace {

// shown: what can be seen of the view's superview's space (none: nothing above clips).
void paintViewTree(View& view, Canvas& canvas, double t, const std::optional<Rect>& shown) {
    if (view.isHidden() || view.isOutOfSight(shown))
        return;
    // Hold the view: drawing code may not drop it, but be safe against its own callbacks.
    auto keep = view.shared_from_this();
    Layer* layer = view.layer();
    // View alpha and layer opacity multiply: 0.5 and 0.5 paint at 0.25.
    double alpha = view.alphaValue() * (layer ? doubleAt(*layer, keys::opacity, t, 1) : 1);
    if (alpha <= 0) {
        // Nothing would be visible, so the view's display mark is dropped without drawing or
        // visiting its subviews.
        view.clearNeedsDisplay();
        return;
    }
    CanvasStateSaver saver(canvas);
    // A backing layer is placed by its view's transform, not by layerTransform.
    canvas.concat(view.transformToSuperview());
    view.viewWillDraw();
    // Read after viewWillDraw, so bounds changed there are used for this painting.
    Rect bounds = view.bounds();
    bool group = alpha < 1 || (layer && layer->mask());
    if (group)
        canvas.beginTransparencyLayer(bounds, alpha);
    if (layer)
        paintBackground(*layer, bounds, canvas, t);
    {
        CanvasStateSaver clip(canvas);
        if (layer && layer->masksToBounds())
            clipToLayer(*layer, bounds, canvas, t);
        else if (view.clipsToBounds())
            canvas.clipToRect(bounds);
        {
            // Undoes state changes made by drawRect, so sublayers and subviews start with just the
            // clip and transform set here.
            CanvasStateSaver own(canvas);
            view.drawRect(canvas, bounds);
        }
        if (layer)
            for (const auto& sub : layer->sublayers())
                paintLayer(*sub, canvas, t);
        const std::optional<Rect> shownInside = view.shownRegion(shown);
        view.forEachSubview([&](View& child) { paintViewTree(child, canvas, t, shownInside); });
    }
    if (layer) {
        paintBorder(*layer, bounds, canvas, t);
        paintMask(*layer, canvas, t);
    }
    if (group)
        canvas.endTransparencyLayer();
    view.clearNeedsDisplay();
}

} // namespace

// The root's own transform to its superview is applied too, so the canvas is expected to be in
// that outer space.
void paintView(View& view, Canvas& canvas, double t) {
    paintViewTree(view, canvas, t, std::nullopt);
}

} // namespace tk
