#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

#include "QtCanvas.h"
#include "QtImageImpl.h"

namespace tk {

Image::Image() = default;

Image Image::bitmap(int pixelWidth, int pixelHeight) {
    auto impl = std::make_shared<Impl>();
    impl->bitmap = QImage(std::max(pixelWidth, 1), std::max(pixelHeight, 1),
                          QImage::Format_ARGB32_Premultiplied);
    impl->bitmap.fill(Qt::transparent);
    impl->points = {static_cast<double>(pixelWidth), static_cast<double>(pixelHeight)};
    return Image(std::move(impl));
}

Image Image::drawn(Size points, DrawHandler handler) {
    auto impl = std::make_shared<Impl>();
    impl->points = points;
    impl->handler = std::move(handler);
    return Image(std::move(impl));
}

Image Image::fromSVG(std::string_view svgText, int pixelWidth, int pixelHeight) {
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return {};
    QSvgRenderer renderer(QByteArray(svgText.data(), static_cast<qsizetype>(svgText.size())));
    if (!renderer.isValid())
        return {};
    Image image = bitmap(pixelWidth, pixelHeight);
    QPainter painter(&image.impl_->bitmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer.render(&painter, QRectF(0, 0, pixelWidth, pixelHeight));
    painter.end();
    return image;
}

bool Image::isBitmap() const {
    return impl_ && !impl_->bitmap.isNull();
}
Size Image::size() const {
    return impl_ ? impl_->points : Size{};
}
void Image::setSize(Size points) {
    if (impl_)
        impl_->points = points;
}
int Image::pixelWidth() const {
    return isBitmap() ? impl_->bitmap.width() : 0;
}
int Image::pixelHeight() const {
    return isBitmap() ? impl_->bitmap.height() : 0;
}
bool Image::isTemplate() const {
    return impl_ && impl_->isTemplate;
}
void Image::setTemplate(bool isTemplate) {
    if (impl_)
        impl_->isTemplate = isTemplate;
}

Color Image::pixel(int x, int y) const {
    if (!isBitmap() || x < 0 || y < 0 || x >= impl_->bitmap.width() || y >= impl_->bitmap.height())
        return Color::clear();
    QColor c = impl_->bitmap.pixelColor(x, y);
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

void Image::paint(const std::function<void(Canvas&)>& draw) {
    if (!isBitmap())
        return;
    QPainter painter(&impl_->bitmap);
    qt::QtCanvas canvas(painter);
    draw(canvas);
}

Image Image::rasterized(int pixelWidth, int pixelHeight) const {
    if (!impl_)
        return {};
    Image out = bitmap(pixelWidth, pixelHeight);
    Size pts = size();
    out.paint([&](Canvas& c) {
        if (impl_->handler) {
            // Run the handler at the image's point size, scaled to the pixels.
            if (pts.width > 0 && pts.height > 0)
                c.scale(pixelWidth / pts.width, pixelHeight / pts.height);
            c.drawImage(*this, {0, 0, pts.width, pts.height});
        } else {
            c.drawImage(*this,
                        {0, 0, static_cast<double>(pixelWidth), static_cast<double>(pixelHeight)});
        }
    });
    return out;
}

bool Image::writePNG(const std::string& path) const {
    return isBitmap() && impl_->bitmap.save(QString::fromStdString(path), "PNG");
}

const Image::DrawHandler* Image::drawHandler() const {
    return impl_ && impl_->handler ? &impl_->handler : nullptr;
}

} // namespace tk
