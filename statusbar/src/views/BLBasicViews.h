// The small views every panel layout is built from: a top-left-origin base view, a rounded filled
// box, a dashed tear line and a usage bar. (The account container is BLAccountCardView.) Their
// setters follow the toolkit's rule: an equal value returns at once, a change marks the view for
// display.
#pragma once

#include "Color.h"
#include "View.h"

class BLFlippedView : public tk::View {
public:
    using tk::View::View;
    bool isFlipped() const override { return true; }
};

// A rounded box drawn by its layer: fill, optional 1-point border, clipping its subviews.
class BLFillView : public BLFlippedView {
public:
    explicit BLFillView(const tk::Rect& frame = {});

    const tk::OptionalColor& fillColor() const { return fillColor_; }
    void setFillColor(tk::OptionalColor color);
    const tk::OptionalColor& borderColor() const { return borderColor_; }
    void setBorderColor(tk::OptionalColor color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    void updateLayerStyle();
    void viewDidChangeEffectiveAppearance() override;

private:
    tk::OptionalColor fillColor_;
    tk::OptionalColor borderColor_;
    double cornerRadius_ = 0;
};

// One horizontal dashed line through the middle; never takes clicks or hover.
class BLTearMarkView : public BLFlippedView {
public:
    explicit BLTearMarkView(const tk::Rect& frame = {});

    const tk::OptionalColor& dashColor() const { return dashColor_; }
    void setDashColor(tk::OptionalColor color);

    tk::View* hitTest(tk::Point pointInSuperview) override;
    void drawRect(tk::Canvas& canvas, const tk::Rect& dirty) override;

private:
    tk::OptionalColor dashColor_;
};

// A rounded track with a rounded fill from the left; a positive fill is never narrower than the
// bar is high (the smallest fill is a circle) and never wider than the bar.
class BLProgressBar : public tk::View {
public:
    explicit BLProgressBar(const tk::Rect& frame = {});

    bool isFlipped() const override { return true; }

    double progress() const { return progress_; }
    void setProgress(double progress);
    const tk::OptionalColor& trackColor() const { return trackColor_; }
    void setTrackColor(tk::OptionalColor color);
    const tk::OptionalColor& fillColor() const { return fillColor_; }
    void setFillColor(tk::OptionalColor color);

    // The fill's width for the current bounds and progress; 0 when only the track shows.
    double fillWidth() const;
    void drawRect(tk::Canvas& canvas, const tk::Rect& dirty) override;

private:
    double progress_ = 0;
    tk::OptionalColor trackColor_;
    tk::OptionalColor fillColor_;
};
