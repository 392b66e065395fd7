// A vector path: move, line, cubic curve and close elements. Arcs are added as cubic segments
// (at most a quarter turn each), so every consumer handles four element kinds only.
#pragma once

#include <optional>
#include <vector>

#include "Geometry.h"

namespace tk {

enum class FillRule { NonZero, EvenOdd };

class Path {
public:
    enum class Kind { Move, Line, Cubic, Close };
    struct Element {
        Kind kind;
        Point points[3]; // Move/Line: [0]; Cubic: control 1, control 2, end
    };

    void moveTo(Point p, const AffineTransform& t = {});
    void lineTo(Point p, const AffineTransform& t = {});
    void curveTo(Point c1, Point c2, Point end, const AffineTransform& t = {});
    void close();

    // An arc of the circle about center from startAngle to endAngle (radians, measured from
    // +x toward +y). clockwise false sweeps toward increasing angles. When the path has a
    // current point a line joins it to the arc's start, otherwise the arc starts a subpath.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise,
                const AffineTransform& t = {});
    // The same with separate horizontal and vertical radii (an elliptical arc).
    void addEllipticalArc(Point center, double rx, double ry, double startAngle, double endAngle,
                          bool clockwise, const AffineTransform& t = {});
    void addRect(const Rect& r);
    void addEllipse(const Rect& r);
    // Corner radii are clamped to half the smaller side.
    void addRoundedRect(const Rect& r, double radius);

    Path transformed(const AffineTransform& t) const;
    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    std::optional<Point> currentPoint() const { return current_; }
    // Bounds of all points, control points included.
    Rect controlBounds() const;

    friend bool operator==(const Path&, const Path&);

private:
    std::vector<Element> elements_;
    std::optional<Point> current_;
    std::optional<Point> subpathStart_;
};

} // namespace tk
