/*
 * Makes bitmaps and gives access to their pixels: makeBitmap allocates a cleared QImage, paint and
 * bitmapFromSVG draw into it through a QPainter, and pixelsOf reaches the QImage behind an Image.
 */
#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

#include "QtCanvas.h"
#include "QtImageImpl.h"

namespace tk::qt {

int QtBitmap::pixelWidth() const {
    return bitmap.width();
}
int QtBitmap::pixelHeight() const {
    return bitmap.height();
}

Color QtBitmap::pixel(int x, int y) const {
    QColor c = bitmap.pixelColor(x, y);
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

void QtBitmap::paint(const std::function<void(Canvas&)>& draw) {
    QPainter painter(&bitmap);
    QtCanvas canvas(painter);
    draw(canvas);
}

bool QtBitmap::writePNG(const std::string& path) const {
    return bitmap.save(QString::fromStdString(path), "PNG");
}

std::shared_ptr<QtBitmap> makeBitmap(int pixelWidth, int pixelHeight) {
    auto impl = std::make_shared<QtBitmap>();
    // A QImage of zero width or height is null and cannot be painted on, so 0 × 5 becomes 1 × 5.
    impl->bitmap = QImage(std::max(pixelWidth, 1), std::max(pixelHeight, 1),
                          QImage::Format_ARGB32_Premultiplied);
    // New QImage memory is uninitialised, so without this, garbage would show wherever a drawing
    // leaves pixels untouched.
    impl->bitmap.fill(Qt::transparent);
    return impl;
}

std::shared_ptr<QtBitmap> bitmapFromSVG(std::string_view svgText, int pixelWidth, int pixelHeight) {
    QSvgRenderer renderer(QByteArray(svgText.data(), static_cast<qsizetype>(svgText.size())));
    if (!renderer.isValid())
        return nullptr;
    auto impl = makeBitmap(pixelWidth, pixelHeight);
    QPainter painter(&impl->bitmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer.render(&painter, QRectF(0, 0, pixelWidth, pixelHeight));
    painter.end();
    return impl;
}

// The reference points into the image's own bitmap and must not outlive it; images of another kind
// share one static empty QImage.
const QImage& pixelsOf(const Image& image) {
    static const QImage none;
    const auto* bitmap = dynamic_cast<const QtBitmap*>(image.impl().get());
    return bitmap ? bitmap->bitmap : none;
}

} // namespace tk::qt
