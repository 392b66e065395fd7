/*
 * Keeps the edge fades in step with the strip's position. Wheel, resize and programmed scrolls end
 * in reflectScrolledClipView, which rebuilds the mask from the visible rectangle; a new way of
 * moving the strip must do the same or the fades go stale.
 */
#include "BLFilterScrollView.h"

#include "BLFilterFades.h"

BLFilterScrollView::BLFilterScrollView(const tk::Rect& frame) : tk::ScrollView(frame) {
    setScrollsVertically(false);
    setWantsLayer(true);
    mask_ = tk::GradientLayer::make();
    mask_->setStartPoint({0, 0.5});
    mask_->setEndPoint({1, 0.5});
    layer()->setMask(mask_);
    updateFades();
}

void BLFilterScrollView::reflectScrolledClipView() {
    updateFades();
}

void BLFilterScrollView::updateFades() {
    const double width = bounds().width();
    // At 48 points or less the two inner stops, one fade length from each edge, would meet or
    // cross.
    if (!mask_ || width <= BLFilterMinFadingWidth)
        return;
    const tk::Rect visible = documentVisibleRect();
    const double documentWidth = documentView() ? documentView()->frame().width() : 0;
    const BLFadeMask fade = BLFilterFadeMask(visible.minX(), visible.width(), documentWidth, width);
    // Stays in scope for the setters below, so the mask follows the scroll without animating.
    tk::Transaction noAnimation;
    mask_->setFrame({0, 0, width, bounds().height()});
    mask_->setColors(fade.colors);
    mask_->setLocations(fade.locations);
}

void BLFilterScrollView::scrollRectToVisible(const tk::Rect& rect) {
    const tk::Rect visible = documentVisibleRect();
    double x = visible.minX();
    // With 0 to 100 visible, a rect from 90 to 130 scrolls to 30; one already in view keeps x.
    if (rect.minX() < visible.minX())
        x = rect.minX();
    else if (rect.maxX() > visible.maxX())
        x = rect.maxX() - visible.width();
    scrollToOffset({x, 0});
}

void BLFilterScrollView::scrollToOffset(tk::Point offset) {
    scrollToPoint(offset);
    reflectScrolledClipView();
}

void BLFilterScrollView::scrollWheel(const tk::MouseEvent& e) {
    // A vertical wheel moves the strip sideways too: most mice have no horizontal wheel.
    tk::MouseEvent sideways = e;
    if (sideways.scrollingDeltaX == 0) {
        sideways.scrollingDeltaX = sideways.scrollingDeltaY;
        sideways.scrollingDeltaY = 0;
    }
    tk::ScrollView::scrollWheel(sideways);
    reflectScrolledClipView();
}

void BLFilterScrollView::setFrameSize(tk::Size size) {
    tk::ScrollView::setFrameSize(size);
    reflectScrolledClipView();
}
