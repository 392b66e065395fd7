/*
 * Builds outlines as a list of move, line, cubic and close elements, reducing arcs, ellipses and
 * rounded rectangles to these. Transforms are applied as points come in, so the stored elements
 * and the current point are already transformed, while arguments are not. The current point
 * decides whether a line or arc continues a subpath or starts one; closing returns it to the
 * subpath's start.
 */
#include "Path.h"

#include <cmath>
#include <numbers>

namespace tk {

void Path::moveTo(Point p, const AffineTransform& t) {
    Point q = t.apply(p);
    elements_.push_back({Kind::Move, {q, {}, {}}});
    current_ = q;
    subpathStart_ = q;
}

void Path::lineTo(Point p, const AffineTransform& t) {
    // With no current point there is nothing to draw from, so the first line only places the
    // starting point.
    if (!current_) {
        moveTo(p, t);
        return;
    }
    Point q = t.apply(p);
    elements_.push_back({Kind::Line, {q, {}, {}}});
    current_ = q;
}

void Path::curveTo(Point c1, Point c2, Point end, const AffineTransform& t) {
    // A curve on an empty path starts at its own first control point.
    if (!current_)
        moveTo(c1, t);
    Point q = t.apply(end);
    elements_.push_back({Kind::Cubic, {t.apply(c1), t.apply(c2), q}});
    current_ = q;
}

void Path::close() {
    if (!current_)
        return;
    elements_.push_back({Kind::Close, {}});
    // Drawing may go on after a close without a new move; the next line then starts from the
    // closed subpath's first point.
    current_ = subpathStart_;
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise,
                  const AffineTransform& t) {
    addEllipticalArc(center, radius, radius, startAngle, endAngle, clockwise, t);
}

void Path::addEllipticalArc(Point center, double rx, double ry, double startAngle, double endAngle,
                            bool clockwise, const AffineTransform& t) {
    constexpr double twoPi = 2 * std::numbers::pi;
    // The sweep in the chosen direction, within one turn (a full turn when the angles differ
    // by a whole number of turns but are not equal).
    double sweep = endAngle - startAngle;
    if (!clockwise) {
        // From 0 to -π/2 with increasing angles, the sweep becomes -π/2 + 2π = 3π/2, the long way
        // round.
        if (sweep < 0)
            sweep = std::fmod(sweep, twoPi) + twoPi;
        if (sweep > twoPi)
            sweep = std::fmod(sweep, twoPi);
    } else {
        if (sweep > 0)
            sweep = std::fmod(sweep, twoPi) - twoPi;
        if (sweep < -twoPi)
            sweep = std::fmod(sweep, twoPi);
    }
    auto at = [&](double a) {
        return Point{center.x + rx * std::cos(a), center.y + ry * std::sin(a)};
    };
    Point start = at(startAngle);
    if (current_)
        lineTo(start, t);
    else
        moveTo(start, t);
    // One cubic per quarter turn or part of one: a sweep of 3π/2 gives 3. The small subtraction
    // keeps rounding just above a whole number from adding a segment, and the minimum of 1 avoids
    // dividing by zero for an empty sweep.
    int segments =
        std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    double step = sweep / segments;
    // Control-point distance of a cubic that matches a circular arc of angle step.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = startAngle;
    for (int i = 0; i < segments; ++i) {
        double b = a + step;
        Point p0 = at(a), p3 = at(b);
        // Control points lie along the tangents at both ends. For a quarter turn k is about
        // 0.5523; a clockwise step makes k negative, which turns the tangents round without a
        // separate case.
        Point c1{p0.x - k * rx * std::sin(a), p0.y + k * ry * std::cos(a)};
        Point c2{p3.x + k * rx * std::sin(b), p3.y - k * ry * std::cos(b)};
        curveTo(c1, c2, p3, t);
        a = b;
    }
}

void Path::addRect(const Rect& r) {
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    close();
}

void Path::addEllipse(const Rect& r) {
    Point c{r.midX(), r.midY()};
    double rx = r.width() / 2, ry = r.height() / 2;
    // Starts a new subpath; otherwise the arc would be joined by a line to whatever was drawn
    // before.
    moveTo({c.x + rx, c.y});
    addEllipticalArc(c, rx, ry, 0, 2 * std::numbers::pi, false);
    close();
}

void Path::addRoundedRect(const Rect& r, double radius) {
    // A radius of 50 on a 100 by 20 rectangle becomes 10, giving semicircular ends; a negative one
    // becomes 0 and yields a plain rectangle.
    double rad = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    if (rad <= 0) {
        addRect(r);
        return;
    }
    constexpr double pi = std::numbers::pi;
    moveTo({r.minX() + rad, r.minY()});
    lineTo({r.maxX() - rad, r.minY()});
    addArc({r.maxX() - rad, r.minY() + rad}, rad, -pi / 2, 0, false);
    lineTo({r.maxX(), r.maxY() - rad});
    addArc({r.maxX() - rad, r.maxY() - rad}, rad, 0, pi / 2, false);
    lineTo({r.minX() + rad, r.maxY()});
    addArc({r.minX() + rad, r.maxY() - rad}, rad, pi / 2, pi, false);
    lineTo({r.minX(), r.minY() + rad});
    addArc({r.minX() + rad, r.minY() + rad}, rad, pi, 3 * pi / 2, false);
    close();
}

Path Path::transformed(const AffineTransform& t) const {
    Path out;
    out.elements_.reserve(elements_.size());
    for (const Element& e : elements_) {
        Element m = e;
        for (Point& p : m.points)
            p = t.apply(p);
        out.elements_.push_back(m);
    }
    // Carried over so that drawing can continue on the copy from the matching place.
    if (current_)
        out.current_ = t.apply(*current_);
    if (subpathStart_)
        out.subpathStart_ = t.apply(*subpathStart_);
    return out;
}

Rect Path::controlBounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Element& e : elements_) {
        int n = e.kind == Kind::Cubic ? 3 : e.kind == Kind::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) {
            const Point& p = e.points[i];
            // The first point seeds the bounds, so the origin is not drawn in: points (10, 10) and
            // (30, 20) give x 10, y 10, width 20, height 10. An empty path gives a zero rectangle.
            if (!any) {
                x0 = x1 = p.x;
                y0 = y1 = p.y;
                any = true;
            }
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Compares element by element in order, so the same outline begun at another corner is unequal.
bool operator==(const Path& a, const Path& b) {
    if (a.elements_.size() != b.elements_.size())
        return false;
    for (std::size_t i = 0; i < a.elements_.size(); ++i) {
        const auto& x = a.elements_[i];
        const auto& y = b.elements_[i];
        if (x.kind != y.kind)
            return false;
        for (int k = 0; k < 3; ++k)
            if (!(x.points[k] == y.points[k]))
                return false;
    }
    return true;
}

} // namespace tk
