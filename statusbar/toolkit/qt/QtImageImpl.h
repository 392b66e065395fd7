// The Qt backend's bitmaps: an image's pixels in a premultiplied ARGB QImage.
#pragma once

#include <QImage>
#include <memory>
#include <string_view>

#include "../Image.h"

namespace tk::qt {

struct QtBitmap final : Image::Impl {
    QImage bitmap;

    int pixelWidth() const override;
    int pixelHeight() const override;
    Color pixel(int x, int y) const override;
    void paint(const std::function<void(Canvas&)>& draw) override;
    bool writePNG(const std::string& path) const override;
};

// A transparent bitmap (at least 1 × 1 pixel), and one rendered from SVG text with
// anti-aliasing (none when the text does not parse); both backends drawn by Qt make these.
std::shared_ptr<QtBitmap> makeBitmap(int pixelWidth, int pixelHeight);
std::shared_ptr<QtBitmap> bitmapFromSVG(std::string_view svgText, int pixelWidth, int pixelHeight);
// The pixels of a bitmap image; an empty QImage for any other image.
const QImage& pixelsOf(const Image& image);

} // namespace tk::qt
