/*
 * Implements layer-backed views in two manners. BLFillView keeps its fill, border and radius in
 * fields and copies them all to its layer in updateLayerStyle, which its setters call after a
 * change. The tear line and the progress bar store their values, ask for a redraw and paint in
 * drawRect, leaving out what has no colour.
 */
#include "BLBasicViews.h"

#include <algorithm>
#include <cmath>

#include "Layer.h"

BLFillView::BLFillView(const tk::Rect& frame) : BLFlippedView(frame) {
    setWantsLayer(true);
    setAutoresizes(false);
    updateLayerStyle();
}

void BLFillView::setFillColor(tk::OptionalColor color) {
    if (color == fillColor_)
        return;
    fillColor_ = color;
    updateLayerStyle();
}

void BLFillView::setBorderColor(tk::OptionalColor color) {
    if (color == borderColor_)
        return;
    borderColor_ = color;
    updateLayerStyle();
}

void BLFillView::setCornerRadius(double radius) {
    if (radius == cornerRadius_)
        return;
    cornerRadius_ = radius;
    updateLayerStyle();
}

void BLFillView::updateLayerStyle() {
    // Without a layer the values stay in the fields until a later call finds one.
    tk::Layer* backing = layer();
    if (backing == nullptr)
        return;
    backing->setBackgroundColor(fillColor_);
    backing->setCornerRadius(cornerRadius_);
    backing->setMasksToBounds(true);
    backing->setBorderWidth(borderColor_ ? 1 : 0);
    backing->setBorderColor(borderColor_);
    setNeedsDisplay();
}

void BLFillView::viewDidChangeEffectiveAppearance() {
    updateLayerStyle();
}

BLTearMarkView::BLTearMarkView(const tk::Rect& frame) : BLFlippedView(frame) {
    setWantsLayer(true);
    layer()->setBackgroundColor(tk::Color::clear());
}

void BLTearMarkView::setDashColor(tk::OptionalColor color) {
    if (color == dashColor_)
        return;
    dashColor_ = color;
    setNeedsDisplay();
}

tk::View* BLTearMarkView::hitTest(tk::Point) {
    return nullptr;
}

void BLTearMarkView::drawRect(tk::Canvas& canvas, const tk::Rect&) {
    const tk::Rect b = bounds();
    if (!dashColor_ || b.width() < 8)
        return;
    // On a pixel row's centre, so the 1-point line stays crisp.
    const double y = std::floor(b.minY() + b.height() * 0.5) + 0.5;
    tk::Path line;
    line.moveTo({0, y});
    line.lineTo({b.width(), y});
    tk::StrokeStyle style;
    style.width = 1;
    style.cap = tk::LineCap::Round;
    // Round caps add half the line width at both ends, so a dash shows as 4 points with a gap of
    // 2.5. The phase starts the line in the middle of a dash.
    style.dashes = {3, 3.5};
    style.dashPhase = 1.5;
    canvas.strokePath(line, *dashColor_, style);
}

BLProgressBar::BLProgressBar(const tk::Rect& frame) : tk::View(frame) {
    setWantsLayer(true);
}

void BLProgressBar::setProgress(double progress) {
    if (progress == progress_)
        return;
    progress_ = progress;
    setNeedsDisplay();
}

void BLProgressBar::setTrackColor(tk::OptionalColor color) {
    if (color == trackColor_)
        return;
    trackColor_ = color;
    setNeedsDisplay();
}

void BLProgressBar::setFillColor(tk::OptionalColor color) {
    if (color == fillColor_)
        return;
    fillColor_ = color;
    setNeedsDisplay();
}

double BLProgressBar::fillWidth() const {
    // NaN is replaced first, because std::min and std::max in this order would pass it through.
    double p = std::isnan(progress_) ? 0 : progress_;
    p = std::max(std::min(p, 1.0), 0.0);
    if (p <= 0)
        return 0;
    const tk::Rect b = bounds();
    // In a bar 100 wide and 6 high, a progress of 0.5 gives 50 and 0.03 gives 6 instead of 3. The
    // outer minimum matters when the bar is narrower than it is high.
    return std::min(b.width(), std::max(b.height(), b.width() * p));
}

void BLProgressBar::drawRect(tk::Canvas& canvas, const tk::Rect&) {
    const tk::Rect b = bounds();
    const double radius = b.height() / 2;
    if (trackColor_)
        canvas.fillRoundedRect(b, radius, *trackColor_);
    const double w = fillWidth();
    if (w <= 0 || !fillColor_)
        return;
    canvas.fillRoundedRect({0, 0, w, b.height()}, radius, *fillColor_);
}
