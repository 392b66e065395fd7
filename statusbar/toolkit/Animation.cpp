/*
 * Evaluates animations at a media time: valueAt turns the time into a fraction of the current
 * cycle, the timing curve bends that fraction, and interpolate blends the two end values by it.
 * Nothing is kept between calls, so times may be asked for in any order.
 */
#include "Animation.h"

#include <algorithm>
#include <cmath>

namespace tk {

AnimValue interpolate(const AnimValue& a, const AnimValue& b, double t) {
    if (a.index() != b.index())
        return t < 0.5 ? a : b;
    if (auto* x = std::get_if<double>(&a))
        return *x + (std::get<double>(b) - *x) * t;
    if (auto* c = std::get_if<Color>(&a))
        return interpolate(*c, std::get<Color>(b), t);
    if (auto* p = std::get_if<Point>(&a)) {
        const Point& q = std::get<Point>(b);
        return Point{p->x + (q.x - p->x) * t, p->y + (q.y - p->y) * t};
    }
    if (auto* r = std::get_if<Rect>(&a)) {
        const Rect& s = std::get<Rect>(b);
        auto mix = [t](double u, double v) {
            return u + (v - u) * t;
        };
        return Rect{mix(r->minX(), s.minX()), mix(r->minY(), s.minY()), mix(r->width(), s.width()),
                    mix(r->height(), s.height())};
    }
    // Two monostate values end up here, so either would do.
    return b;
}

// One coordinate of the curve at parameter s, for control values p1 and p2.
static double bezier(double s, double p1, double p2) {
    double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

static double bezierSlope(double s, double p1, double p2) {
    double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

double TimingFunction::evaluate(double x) const {
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    double px1 = x1, py1 = y1, px2 = x2, py2 = y2;
    // Newton's method for the parameter whose x is the time fraction, bisection as fallback.
    double s = x;
    for (int i = 0; i < 8; ++i) {
        double err = bezier(s, px1, px2) - x;
        if (std::abs(err) < 1e-12)
            return bezier(s, py1, py2);
        double slope = bezierSlope(s, px1, px2);
        // A nearly flat curve would throw the next step far off, so bisection takes over.
        if (std::abs(slope) < 1e-9)
            break;
        s -= err / slope;
    }
    // Halving relies on x rising with s, which holds while x1 and x2 lie in [0, 1].
    double lo = 0, hi = 1;
    s = x;
    for (int i = 0; i < 60; ++i) {
        double v = bezier(s, px1, px2);
        if (std::abs(v - x) < 1e-12)
            break;
        if (v < x)
            lo = s;
        else
            hi = s;
        s = (lo + hi) / 2;
    }
    return bezier(s, py1, py2);
}

std::optional<AnimValue> BasicAnimation::valueAt(double t) const {
    if (!beginTime)
        return std::nullopt;
    double elapsed = t - *beginTime;
    if (elapsed < 0)
        return std::nullopt;
    // Written so that a NaN duration is caught too; without a positive duration there is no cycle
    // to divide by, and the animation counts as over.
    if (!(duration > 0))
        return removedOnCompletion ? std::nullopt : std::optional<AnimValue>(to);
    double active = duration * repeatCount;
    if (elapsed >= active) {
        if (removedOnCompletion)
            return std::nullopt;
        // Held at the end of the last cycle (a fractional count ends part-way).
        double last = std::fmod(active, duration);
        // fmod gives 0 when the count is whole, which here means a cycle's end, not its start.
        // Duration 2 with repeatCount 1.5 gives active 3, last 1 and fraction 0.5; repeatCount 2
        // gives last 0 and so fraction 1.
        double fraction = last == 0 ? 1 : last / duration;
        return interpolate(from, to, timing.evaluate(fraction));
    }
    double fraction = std::fmod(elapsed, duration) / duration;
    return interpolate(from, to, timing.evaluate(fraction));
}

} // namespace tk
