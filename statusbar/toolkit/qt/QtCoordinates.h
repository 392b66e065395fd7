// Global coordinates: the toolkit's have the origin at the bottom-left of the primary screen and
// y up; Qt's have it at the top-left with y down. Conversion happens here and nowhere else.
#pragma once

#include <QPoint>
#include <QRect>

#include "../Geometry.h"

namespace tk::qt {

Rect fromQt(const QRect& r);
Point fromQt(const QPoint& q);
QRect toQt(const Rect& r);

} // namespace tk::qt
