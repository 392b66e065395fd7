/*
 * Builds the plain fill shortcuts on fillPath, so a backend implements only the path version.
 */
#include "Canvas.h"

namespace tk {

void Canvas::fillRect(const Rect& r, const Color& c) {
    Path p;
    p.addRect(r);
    fillPath(p, c);
}

void Canvas::fillRoundedRect(const Rect& r, double radius, const Color& c) {
    Path p;
    p.addRoundedRect(r, radius);
    fillPath(p, c);
}

} // namespace tk
