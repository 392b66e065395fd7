/*
 * Scrolling here is nothing but moving the clip view's bounds origin; the document's own frame
 * stays at (0, 0). Offsets set by scrolling, revealing a rectangle or the wheel pass through
 * scrollToPoint, which clamps them to the document. A size change resizes the clip view and then
 * clamps the old offset again.
 */
#include "ScrollView.h"

#include <algorithm>

namespace tk {

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    clip_ = std::make_shared<ClipView>(Rect{{}, frame.size});
}

static void attachClip(ScrollView& scroll, const std::shared_ptr<ClipView>& clip) {
    if (clip->superview() != &scroll)
        scroll.addSubview(clip);
}

void ScrollView::setDocumentView(std::shared_ptr<View> document) {
    attachClip(*this, clip_);
    if (document_)
        document_->removeFromSuperview();
    document_ = std::move(document);
    if (document_) {
        document_->setFrameOrigin({0, 0});
        clip_->addSubview(document_);
    }
    clip_->setBoundsOrigin({0, 0});
}

Rect ScrollView::documentVisibleRect() const {
    return clip_->bounds();
}

Point ScrollView::maximumScrollOffset() const {
    if (!document_)
        return {};
    Size doc = document_->frame().size;
    Size clip = clip_->frame().size;
    // Never negative, so the clamp in scrollToPoint has a valid range even when the document is
    // smaller than the clip.
    return {std::max(0.0, doc.width - clip.width), std::max(0.0, doc.height - clip.height)};
}

void ScrollView::scrollToPoint(Point p) {
    Point max = maximumScrollOffset();
    clip_->setBoundsOrigin({std::clamp(p.x, 0.0, max.x), std::clamp(p.y, 0.0, max.y)});
}

static double leastScroll(double visibleMin, double visibleLength, double min, double max) {
    if (min < visibleMin)
        return min;
    // With 100 to 300 visible, a target of 350 to 400 gives min(350, 200) = 200; one of 350 to
    // 700, too long to fit, gives 350, its start.
    if (max > visibleMin + visibleLength)
        return std::min(min, max - visibleLength);
    return visibleMin;
}

void ScrollView::scrollRectToVisible(const Rect& rect) {
    const Rect visible = documentVisibleRect();
    scrollToPoint({leastScroll(visible.minX(), visible.width(), rect.minX(), rect.maxX()),
                   leastScroll(visible.minY(), visible.height(), rect.minY(), rect.maxY())});
}

Point ScrollView::scrollOffset() const {
    return clip_->bounds().origin;
}

void ScrollView::setFrameSize(Size size) {
    View::setFrameSize(size);
    tile();
}

void ScrollView::tile() {
    attachClip(*this, clip_);
    clip_->setFrame({{}, frame().size});
    // A larger clip lowers the maximum offset, so the old one may now lie past the end.
    scrollToPoint(scrollOffset());
}

void ScrollView::scrollWheel(const MouseEvent& e) {
    // Wheel deltas come in lines; trackpads report points.
    double unit = e.hasPreciseScrollingDeltas ? 1 : 10;
    Point offset = scrollOffset();
    Point max = maximumScrollOffset();
    double dx = scrollsHorizontally_ ? e.scrollingDeltaX * unit : 0;
    double dy = scrollsVertically_ ? e.scrollingDeltaY * unit : 0;
    // With nothing to move on either axis the event goes up, so an enclosing scroll view can take
    // it.
    if ((dx == 0 || max.x <= 0) && (dy == 0 || max.y <= 0)) {
        View::scrollWheel(e);
        return;
    }
    // Positive deltas move the content toward the start, like the platform's natural scrolling.
    scrollToPoint({offset.x - dx, offset.y - dy});
}

} // namespace tk
