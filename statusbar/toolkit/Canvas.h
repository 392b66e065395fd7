// The drawing surface handed to View::drawRect and image handlers. Coordinates are the current
// space of the caller (the view's bounds, flipped or not); the canvas carries the mapping to
// device pixels. State changes are undone by restore() (use CanvasStateSaver).
#pragma once

#include <string>
#include <vector>

#include "Color.h"
#include "Font.h"
#include "Geometry.h"
#include "Path.h"

namespace tk {

class Image;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class CompositionMode { SourceOver, SourceIn, DestinationIn, Copy, Clear };

struct StrokeStyle {
    double width = 1;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    std::vector<double> dashes; // lengths in points, on then off ...
    double dashPhase = 0;
};

enum class TextAlignment { Left, Center, Right };
enum class LineBreak { TruncateTail, Clip, WordWrap };

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void save() = 0;
    virtual void restore() = 0;

    virtual void concat(const AffineTransform& t) = 0;
    void translate(double x, double y) { concat(AffineTransform::translation(x, y)); }
    void scale(double sx, double sy) { concat(AffineTransform::scaling(sx, sy)); }
    void rotate(double radians) { concat(AffineTransform::rotation(radians)); }
    virtual AffineTransform currentTransform() const = 0;

    virtual void clipToRect(const Rect& r) = 0;
    virtual void clipToPath(const Path& p, FillRule rule = FillRule::NonZero) = 0;
    // Multiplies the opacity of everything drawn from now on.
    virtual void multiplyOpacity(double alpha) = 0;
    virtual void setCompositionMode(CompositionMode mode) = 0;
    // Smooth (bilinear or better) image scaling; on by default.
    virtual void setHighQualityInterpolation(bool on) = 0;

    virtual void fillPath(const Path& p, const Color& c, FillRule rule = FillRule::NonZero) = 0;
    virtual void strokePath(const Path& p, const Color& c, const StrokeStyle& style) = 0;
    void fillRect(const Rect& r, const Color& c);
    void fillRoundedRect(const Rect& r, double radius, const Color& c);

    // A linear gradient across the rectangle from start to end (points in the current space).
    virtual void fillLinearGradient(const Rect& r, const std::vector<Color>& colors,
                                    const std::vector<double>& locations, Point start,
                                    Point end) = 0;

    // One line of text with its top-left at origin (in a flipped space the text reads upright;
    // in an unflipped space the caller flips first).
    virtual void drawText(const std::string& text, const Font& font, const Color& c,
                          Point origin) = 0;
    // Text laid out in a rectangle: alignment, truncation or clipping, wrapping with at most
    // maxLines lines (0 = any number). The rectangle is read top-down. A line too wide for the
    // rectangle starts at its left edge whatever the alignment, so clipping cuts its end.
    virtual void drawTextInRect(const std::string& text, const Font& font, const Color& c,
                                const Rect& r, TextAlignment alignment, LineBreak lineBreak,
                                int maxLines) = 0;

    // Draws the whole image into r (a bitmap is scaled; a drawn image runs its handler).
    virtual void drawImage(const Image& image, const Rect& r, double opacity = 1) = 0;

    // Everything drawn between begin and end is composited as one group at the given opacity;
    // a mask drawn with CompositionMode::DestinationIn before end cuts it. bounds (in the
    // current space) limits the group.
    virtual void beginTransparencyLayer(const Rect& bounds, double opacity = 1) = 0;
    virtual void endTransparencyLayer() = 0;
};

class CanvasStateSaver {
public:
    explicit CanvasStateSaver(Canvas& c) : canvas_(c) { canvas_.save(); }
    ~CanvasStateSaver() { canvas_.restore(); }
    CanvasStateSaver(const CanvasStateSaver&) = delete;
    CanvasStateSaver& operator=(const CanvasStateSaver&) = delete;

private:
    Canvas& canvas_;
};

} // namespace tk
