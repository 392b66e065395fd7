/*
 * Builds the two-arrow path in 24-unit design coordinates and gives every point and arc the same
 * transform, so scaling and flipping are decided in one place.
 */
#include "BLRefreshGlyph.h"

#include <algorithm>
#include <cmath>

void BLAddClockwiseArc(tk::Path& path, const tk::AffineTransform& transform, tk::Point from,
                       tk::Point to, double radius) {
    const double hx = (from.x - to.x) / 2;
    const double hy = (from.y - to.y) / 2;
    const double d2 = hx * hx + hy * hy;
    // k is the centre's distance from the chord's midpoint in half-chord lengths: from {3, 12} to
    // {12, 3} at radius 9, d2 is 40.5, k is 1 and the centre is {12, 12}. A radius too short for
    // the chord clamps k to 0.
    const double k = d2 > 0 ? std::sqrt(std::max((radius * radius - d2) / d2, 0.0)) : 0;
    const tk::Point center{(from.x + to.x) / 2 + k * hy, (from.y + to.y) / 2 - k * hx};
    const double a0 = std::atan2(from.y - center.y, from.x - center.x);
    const double a1 = std::atan2(to.y - center.y, to.x - center.x);
    path.addArc(center, radius, a0, a1, /*clockwise=*/false, transform);
}

tk::Path BLCreateRefreshGlyphPath(bool flipped, double size) {
    const double s = size / 24;
    // Unflipped, y becomes size - s * y: at 12 points, 3 maps to 10.5.
    const tk::AffineTransform t =
        flipped ? tk::AffineTransform::scaling(s, s) : tk::AffineTransform{s, 0, 0, -s, 0, size};
    tk::Path path;
    // Upper arrow: an arc over the top, then its head at the right.
    path.moveTo({3, 12}, t);
    BLAddClockwiseArc(path, t, {3, 12}, {12, 3}, 9);
    BLAddClockwiseArc(path, t, {12, 3}, {18.74, 5.74}, 9.75);
    path.lineTo({21, 8}, t);
    path.moveTo({21, 3}, t);
    path.lineTo({21, 8}, t);
    path.lineTo({16, 8}, t);
    // Lower arrow: the upper one turned by a half turn about the centre.
    path.moveTo({21, 12}, t);
    BLAddClockwiseArc(path, t, {21, 12}, {12, 21}, 9);
    BLAddClockwiseArc(path, t, {12, 21}, {5.26, 18.26}, 9.75);
    path.lineTo({3, 16}, t);
    path.moveTo({8, 16}, t);
    path.lineTo({3, 16}, t);
    path.lineTo({3, 21}, t);
    return path;
}
