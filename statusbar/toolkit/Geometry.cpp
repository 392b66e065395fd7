/*
 * Maps all four corners and returns the box around their extremes, because rotation or negative
 * scaling can reorder them: scaling x by -1 turns 0..10 into -10..0.
 */
#include "Geometry.h"

namespace tk {

Rect applyToRect(const AffineTransform& t, const Rect& r) {
    Point corners[4] = {t.apply({r.minX(), r.minY()}), t.apply({r.maxX(), r.minY()}),
                        t.apply({r.minX(), r.maxY()}), t.apply({r.maxX(), r.maxY()})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace tk
