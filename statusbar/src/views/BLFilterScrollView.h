// The provider strip's scroll view: scrolled by wheel or trackpad with no visible scroller, its
// layer masked by a horizontal gradient that fades an edge where chips are hidden beyond it.
#pragma once

#include <memory>

#include "Layer.h"
#include "ScrollView.h"

class BLFilterScrollView : public tk::ScrollView {
public:
    explicit BLFilterScrollView(const tk::Rect& frame = {});

    // Called whenever the visible region moved (scrolling, resizing): updates the fades.
    void reflectScrolledClipView();
    // Recomputes the edge mask from the visible region.
    void updateFades();

    // Scrolls the least distance that shows rect (in the document's space), then the fades.
    void scrollRectToVisible(const tk::Rect& rect) override;
    void scrollToOffset(tk::Point offset);

    void scrollWheel(const tk::MouseEvent& e) override;
    void setFrameSize(tk::Size size) override;

    const std::shared_ptr<tk::GradientLayer>& fadeMask() const { return mask_; }

private:
    std::shared_ptr<tk::GradientLayer> mask_;
};
