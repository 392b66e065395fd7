// A scroll view: a clip view showing part of a document view. The clip view is flipped, so a
// scroll offset of (0, 0) shows the document's top-left. The view draws no scrollers and no
// background: the panel's scrolled areas show only their document, like idle overlay scrollers.
#pragma once

#include <memory>

#include "View.h"

namespace tk {

class ClipView : public FlippedView {
public:
    using FlippedView::FlippedView;
    bool clipsToBounds() const override { return true; }
};

class ScrollView : public View {
public:
    explicit ScrollView(const Rect& frame = {});

    bool isFlipped() const override { return true; }

    const std::shared_ptr<View>& documentView() const { return document_; }
    void setDocumentView(std::shared_ptr<View> document);
    ClipView& contentView() const { return *clip_; }

    // The document's visible region, in the document's space.
    Rect documentVisibleRect() const;
    // Scrolls so that the visible region's origin is p, clamped to the document.
    void scrollToPoint(Point p);
    Point scrollOffset() const;
    // Scrolls the least distance that shows rect (in the document's space); a rect taller or
    // wider than the visible region shows its top or left edge.
    virtual void scrollRectToVisible(const Rect& rect);
    // The largest offset on each axis (0 when the document fits).
    Point maximumScrollOffset() const;

    // Wheel and trackpad scrolling on each axis; on by default.
    void setScrollsHorizontally(bool on) { scrollsHorizontally_ = on; }
    void setScrollsVertically(bool on) { scrollsVertically_ = on; }

    void setFrameSize(Size size) override;
    // Scrolls by the event's deltas (precise deltas in points, wheel lines at 10 points each).
    void scrollWheel(const MouseEvent& e) override;

private:
    void tile();

    std::shared_ptr<ClipView> clip_;
    std::shared_ptr<View> document_;
    bool scrollsHorizontally_ = true;
    bool scrollsVertically_ = true;
};

} // namespace tk
