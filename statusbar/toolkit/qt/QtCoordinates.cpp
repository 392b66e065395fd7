/*
 * Mirrors y about the bottom edge of the primary screen and measures x from its left edge, reading
 * the screen's geometry anew for each conversion.
 */
#include "QtCoordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tk::qt {

namespace {

QRect primaryGeometry() {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect(0, 0, 0, 0);
}

} // namespace

Rect fromQt(const QRect& r) {
    QRect p = primaryGeometry();
    double bottom = p.y() + p.height();
    // On a primary screen 1080 high at the origin, a rectangle at y 100 with height 50 gets 1080 -
    // 150 = 930, its lower edge.
    return {static_cast<double>(r.x() - p.x()), bottom - (r.y() + r.height()),
            static_cast<double>(r.width()), static_cast<double>(r.height())};
}

Point fromQt(const QPoint& q) {
    QRect p = primaryGeometry();
    return {static_cast<double>(q.x() - p.x()), static_cast<double>(p.y() + p.height() - q.y())};
}

QRect toQt(const Rect& r) {
    QRect p = primaryGeometry();
    double bottom = p.y() + p.height();
    return QRect(static_cast<int>(std::lround(r.minX() + p.x())),
                 static_cast<int>(std::lround(bottom - r.maxY())),
                 static_cast<int>(std::lround(r.width())),
                 static_cast<int>(std::lround(r.height())));
}

} // namespace tk::qt
