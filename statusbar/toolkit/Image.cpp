/*
 * Implements a handle over a shared Impl that holds either pixels kept by the text engine or a
 * drawing handler. An empty handle is accepted throughout: getters return zeros or false, and
 * setters do nothing. Pixel operations first go through isBitmap, while rasterized turns either
 * kind into a new bitmap.
 */
#include "Image.h"

#include "Canvas.h"
#include "Platform.h"

namespace tk {

Image::Image() = default;

Image Image::bitmap(int pixelWidth, int pixelHeight) {
    auto impl = platform().textEngine.createBitmap(pixelWidth, pixelHeight);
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
    auto impl = platform().textEngine.bitmapFromSVG(svgText, pixelWidth, pixelHeight);
    if (!impl)
        return {};
    impl->points = {static_cast<double>(pixelWidth), static_cast<double>(pixelHeight)};
    return Image(std::move(impl));
}

// A drawn image keeps the base Impl's width of 0, so the width alone tells the two kinds apart.
bool Image::isBitmap() const {
    return impl_ && impl_->pixelWidth() > 0;
}
Size Image::size() const {
    return impl_ ? impl_->points : Size{};
}
// Writes to the shared Impl, so every copy of this handle sees the new size; setTemplate works the
// same way.
void Image::setSize(Size points) {
    if (impl_)
        impl_->points = points;
}
int Image::pixelWidth() const {
    return isBitmap() ? impl_->pixelWidth() : 0;
}
int Image::pixelHeight() const {
    return isBitmap() ? impl_->pixelHeight() : 0;
}
bool Image::isTemplate() const {
    return impl_ && impl_->isTemplate;
}
void Image::setTemplate(bool isTemplate) {
    if (impl_)
        impl_->isTemplate = isTemplate;
}

Color Image::pixel(int x, int y) const {
    // The backend's pixel read expects coordinates within the bitmap, so anything outside is
    // answered here as clear.
    if (!isBitmap() || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return Color::clear();
    return impl_->pixel(x, y);
}

void Image::paint(const std::function<void(Canvas&)>& draw) {
    if (isBitmap())
        impl_->paint(draw);
}

// A handler drawn at 20 × 10 points into 40 × 20 pixels runs under a scale of 2, so it still sees
// its own point size.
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
    return isBitmap() && impl_->writePNG(path);
}

// The pointer leads into the shared Impl and is valid only while some handle keeps that Impl
// alive.
const Image::DrawHandler* Image::drawHandler() const {
    return impl_ && impl_->handler ? &impl_->handler : nullptr;
}

} // namespace tk
