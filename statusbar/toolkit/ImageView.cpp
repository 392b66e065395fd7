/*
 * Places an image in the view's bounds and draws it, plain or tinted. Setters request a repaint,
 * and drawRect asks imageRect afresh for the destination, so no layout is stored that could go
 * stale when the bounds change.
 */
#include "ImageView.h"

#include <algorithm>
#include <cmath>

#include "Canvas.h"

namespace tk {

std::shared_ptr<ImageView> ImageView::make(Image image) {
    auto view = std::make_shared<ImageView>();
    view->setImage(std::move(image));
    return view;
}

void ImageView::setImage(Image image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setScaling(ImageScaling s) {
    if (s == scaling_)
        return;
    scaling_ = s;
    setNeedsDisplay();
}

void ImageView::setTintColor(OptionalColor tint) {
    if (tint == tint_)
        return;
    tint_ = tint;
    setNeedsDisplay();
}

Rect ImageView::imageRect() const {
    Rect b = bounds();
    if (!image_)
        return {};
    Size s = image_.size();
    if (s.width <= 0 || s.height <= 0)
        return {};
    // A 100 × 50 image in 50 × 50 bounds has fit = min(0.5, 1) = 0.5 and lands at 50 × 25, 12.5
    // from the top and bottom. A 10 × 10 image there has fit 5, which ProportionallyDown caps at
    // 1.
    double factor = 1;
    double fit = std::min(b.width() / s.width, b.height() / s.height);
    switch (scaling_) {
    case ImageScaling::AxesIndependently:
        return b;
    case ImageScaling::ProportionallyDown:
        factor = std::min(1.0, fit);
        break;
    case ImageScaling::ProportionallyUpOrDown:
        factor = fit;
        break;
    case ImageScaling::None:
        break;
    }
    double w = s.width * factor, h = s.height * factor;
    return {b.midX() - w / 2, b.midY() - h / 2, w, h};
}

void ImageView::drawRect(Canvas& canvas, const Rect&) {
    Rect r = imageRect();
    if (r.isEmpty())
        return;
    if (!tint_) {
        canvas.drawImage(image_, r);
        return;
    }
    // Tint: the image's alpha, filled with the tint colour.
    canvas.beginTransparencyLayer(r);
    canvas.drawImage(image_, r);
    // SourceIn keeps the fill only where the layer already has coverage. Without the separate
    // layer, whatever was painted beneath the image would count as coverage too.
    canvas.setCompositionMode(CompositionMode::SourceIn);
    canvas.fillRect(r, *tint_);
    canvas.setCompositionMode(CompositionMode::SourceOver);
    canvas.endTransparencyLayer();
}

} // namespace tk
