/*
 * Draws an image centred in a transparent square for the tray. Template images use just the alpha
 * of their shape, painted as a dark spread copy under a white one.
 */
#include "QtTrayIconArt.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "QtImageImpl.h"

namespace tk::qt {

namespace {

// SourceIn keeps the shape's alpha and replaces its colour, so soft edges stay soft.
QImage silhouette(const QImage& shape, QColor colour) {
    QImage out = shape;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), colour);
    return out;
}

} // namespace

QImage trayIconPixels(const Image& image, int pixels) {
    if (!image)
        return {};
    const Size points = image.size();
    // The longer side fills the square: 18 × 9 points at 32 pixels become 32 × 16, drawn at (0,
    // 8). The 1.0 keeps a zero size from dividing by zero.
    const double scale = pixels / std::max({points.width, points.height, 1.0});
    const int w = std::max(1, static_cast<int>(std::lround(points.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(points.height * scale)));
    QImage shape =
        pixelsOf(image.rasterized(w, h)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    const QPoint at((pixels - w) / 2, (pixels - h) / 2);
    if (!image.isTemplate()) {
        p.drawImage(at, shape);
        return out;
    }
    // The outline: the shape spread by about a pixel per 16, in near-black.
    const QImage dark = silhouette(shape, QColor(0, 0, 0, 210));
    // Sizes 16 to 24 spread by 1 pixel, 32 by 2, 64 by 4.
    const int spread = std::max(1, pixels / 16);
    for (int dy = -spread; dy <= spread; ++dy)
        for (int dx = -spread; dx <= spread; ++dx)
            if (dx || dy)
                p.drawImage(at + QPoint(dx, dy), dark);
    p.drawImage(at, silhouette(shape, Qt::white));
    return out;
}

} // namespace tk::qt
