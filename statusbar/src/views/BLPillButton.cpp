/*
 * Implements a push button whose background and glyph colours live on layers and whose title is
 * painted in drawRect. Mouse events and setEnabled change the state and then call
 * applyStateAnimated, which derives both colours from the flags and hands them to BLSetLayerColor;
 * lookChanged only sets layersStale_ and leaves the work to viewWillDraw. The refresh variant has
 * a glyph layer, whose rotation installSpinAnimation rebuilds from spinning_, spinStartedAt_ and
 * spinStoppedAt_ whenever the spin or the glyph's geometry changes. Only
 * refreshButtonWithGlyphSize creates that layer, so the glyph code returns early on other buttons.
 */
#include "BLPillButton.h"

#include <cmath>

#include "BLLayerColor.h"
#include "BLRefreshGlyph.h"
#include "model/BLSpin.h"
#include "platform/BLPlatformAccess.h"

BLPillButton::BLPillButton(const tk::Rect& frame) : tk::Control(frame) {
    setWantsLayer(true);
    layer()->setBackgroundColor(tk::Color::clear());
    layer()->setOpaque(false);
}

std::shared_ptr<BLPillButton> BLPillButton::buttonWithTitle(const std::optional<std::string>& title,
                                                            std::int64_t style,
                                                            const BLPalette& palette,
                                                            std::weak_ptr<void> target,
                                                            tk::Control::Action action) {
    auto button = std::make_shared<BLPillButton>();
    button->title_ = title.value_or("");
    button->setTarget(std::move(target));
    button->setAction(std::move(action));
    button->blStyle_ = style;
    button->titleFont_ = defaultTitleFont();
    button->setAccessible({tk::AccessibleRole::Button, button->title_});
    switch (style) {
    case BLPillStyleFilled:
        button->restBg_ = palette.accent;
        button->hoverBg_ = palette.accentHover;
        button->pressedBg_ = palette.accentPressed;
        button->fgColor_ = palette.onAccent;
        break;
    case BLPillStylePlain:
    case BLPillStyleMuted:
        button->restBg_ = tk::Color::clear();
        button->hoverBg_ = palette.textPrimary.withAlpha(0.06);
        button->pressedBg_ = palette.textPrimary.withAlpha(0.1);
        button->fgColor_ = style == BLPillStylePlain ? palette.textSecondary : palette.textTertiary;
        break;
    // An unknown style leaves the colours unset: the background then falls back to clear and the
    // text to the system label colour.
    default:
        break;
    }
    return button;
}

std::shared_ptr<BLPillButton> BLPillButton::refreshButtonWithGlyphSize(double glyphSize,
                                                                       const BLPalette& palette,
                                                                       std::weak_ptr<void> target,
                                                                       tk::Control::Action action) {
    auto button = std::make_shared<BLPillButton>();
    button->setTarget(std::move(target));
    button->setAction(std::move(action));
    button->blStyle_ = BLPillStyleMuted;
    button->setAccessible({tk::AccessibleRole::Button});
    button->restBg_ = tk::Color::clear();
    button->hoverBg_ = palette.textPrimary.withAlpha(0.06);
    button->pressedBg_ = palette.textPrimary.withAlpha(0.1);
    button->fgColor_ = palette.textSecondary;
    button->hoverFgColor_ = palette.textPrimary;
    button->stateDuration_ = BLMotionFast;

    auto glyph = tk::ShapeLayer::make();
    {
        // The glyph's geometry, path and colour only ever change on purpose.
        tk::Transaction noImplicitAnimation(true);
        glyph->setFillColor(std::nullopt);
        glyph->setLineWidth(2 * glyphSize / 24);
        glyph->setLineCap(tk::LineCap::Round);
        glyph->setLineJoin(tk::LineJoin::Round);
        glyph->setBounds({0, 0, glyphSize, glyphSize});
        button->layer()->addSublayer(glyph);
    }
    // layoutGlyph returns early without glyphLayer_ and builds the path at glyphSize_, so both are
    // set before it runs.
    button->glyphLayer_ = glyph;
    button->glyphSize_ = glyphSize;
    button->layoutGlyph();
    button->applyStateAnimated(false);
    return button;
}

void BLPillButton::lookChanged() {
    // The layers are not touched here. viewWillDraw applies the look once before the next draw,
    // however many changes came before it.
    layersStale_ = true;
    setNeedsDisplay();
}

void BLPillButton::setTitle(const std::string& title) {
    setLook(title_, title);
}
void BLPillButton::setTitleFont(const std::optional<tk::Font>& font) {
    setLook(titleFont_, font);
}
void BLPillButton::setRestBg(const tk::OptionalColor& color) {
    setLook(restBg_, color);
}
void BLPillButton::setHoverBg(const tk::OptionalColor& color) {
    setLook(hoverBg_, color);
}
void BLPillButton::setPressedBg(const tk::OptionalColor& color) {
    setLook(pressedBg_, color);
}
void BLPillButton::setFgColor(const tk::OptionalColor& color) {
    setLook(fgColor_, color);
}
void BLPillButton::setHoverFgColor(const tk::OptionalColor& color) {
    setLook(hoverFgColor_, color);
}
void BLPillButton::setBorderColor(const tk::OptionalColor& color) {
    setLook(borderColor_, color);
}
void BLPillButton::setCornerRadius(double radius) {
    setLook(cornerRadius_, radius);
}
void BLPillButton::setHovering(bool hovering) {
    setLook(hovering_, hovering);
}
void BLPillButton::setPressed(bool pressed) {
    setLook(pressed_, pressed);
}

void BLPillButton::setEnabled(bool enabled) {
    tk::Control::setEnabled(enabled);
    // Runs even for an equal value, and with no duration it drops any colour fade in progress.
    applyStateAnimated(false);
}

tk::Color BLPillButton::currentBackground() const {
    const tk::Color base = restBg_.value_or(tk::Color::clear());
    // Disabled outranks pressed, and pressed outranks hovering. A missing pressed colour falls
    // back to the resting one, not to the hover colour.
    if (!isEnabled())
        return *BLFaded(base, 0.5);
    if (pressed_)
        return pressedBg_.value_or(base);
    if (hovering_)
        return hoverBg_.value_or(base);
    return base;
}

tk::Color BLPillButton::currentForeground() const {
    const tk::Color base = fgColor_.value_or(BLSystemLabelColor(*this));
    // A busy refresh button is disabled, yet its spinning glyph keeps its full colour.
    if (spinning_)
        return base;
    if (!isEnabled())
        return *BLFaded(base, 0.55);
    // hoverFgColor_ serves the pressed state as well; only without it does a press fade the
    // resting colour.
    if (pressed_)
        return hoverFgColor_.value_or(*BLFaded(base, 0.7));
    if (hovering_)
        return hoverFgColor_.value_or(base);
    return base;
}

void BLPillButton::applyStateAnimated(bool animated) {
    layersStale_ = false;
    // A button outside a window takes its colours at once, even when the caller asks for
    // animation.
    const double duration = animated && window() != nullptr ? stateDuration_ : 0;
    {
        tk::Transaction noImplicitAnimation(true);
        layer()->setCornerRadius(cornerRadius_);
        layer()->setBorderWidth(borderColor_ ? 1 : 0);
        layer()->setBorderColor(borderColor_);
    }
    BLSetLayerColor(*layer(), tk::keys::backgroundColor, currentBackground(), duration);
    if (glyphLayer_)
        BLSetLayerColor(*glyphLayer_, tk::keys::strokeColor, currentForeground(), duration);
    // The title is not a layer: drawRect reads its colour, so it needs a redraw and switches
    // without a fade.
    if (!title_.empty())
        setNeedsDisplay();
}

void BLPillButton::setFrameSize(tk::Size size) {
    tk::Control::setFrameSize(size);
    layoutGlyph();
}

void BLPillButton::viewDidMoveToWindow() {
    tk::Control::viewDidMoveToWindow();
    if (window() == nullptr)
        return;
    const std::optional<tk::Point> mouse = mouseLocationInView();
    // A button placed under a resting pointer takes its hover state from the pointer's position
    // instead of waiting for an enter event.
    hovering_ = mouse && bounds().contains(*mouse);
    layoutGlyph();
    applyStateAnimated(false);
}

void BLPillButton::viewDidChangeBackingProperties() {
    tk::Control::viewDidChangeBackingProperties();
    layoutGlyph();
}

void BLPillButton::viewWillDraw() {
    tk::Control::viewWillDraw();
    layoutGlyph();
    if (layersStale_)
        applyStateAnimated(false);
}

void BLPillButton::layoutGlyph() {
    if (!glyphLayer_)
        return;
    tk::Transaction noImplicitAnimation(true);
    const tk::Rect b = bounds();
    glyphLayer_->setPosition({b.minX() + b.width() * 0.5, b.minY() + b.height() * 0.5});
    glyphLayer_->setBounds({0, 0, glyphSize_, glyphSize_});
    glyphLayer_->setContentsScale(BLBackingScaleFactor(*this));
    const bool flipped = glyphLayer_->contentsAreFlipped();
    // Position, bounds and scale are refreshed at every call, but the path and the spin are
    // rebuilt only for the first path or a changed vertical direction.
    if (!glyphLayer_->path() || glyphFlipped_ != flipped) {
        glyphFlipped_ = flipped;
        glyphLayer_->setPath(BLCreateRefreshGlyphPath(flipped, glyphSize_));
        // The rotation's direction depends on the geometry.
        installSpinAnimation();
    }
}

// start is a time on the media clock and may lie in the past, so a new button can join a spin
// already under way. Zeroing spinStoppedAt_ ends a settling that was in progress, and spinning_
// must be set before applyStateAnimated, because currentForeground reads it.
void BLPillButton::spinSince(double start) {
    spinning_ = true;
    spinStartedAt_ = start;
    spinStoppedAt_ = 0;
    installSpinAnimation();
    applyStateAnimated(false);
}

// Lets the glyph run out to rest and returns the seconds that still takes. With stop at 100, a
// settle duration of 0.4 and the clock at 100.1, the result is 0.3. From 100.4 on it is 0, and
// spinStoppedAt_ is cleared before installSpinAnimation runs, so that call only removes the old
// rotation.
double BLPillButton::settleSpinStartedAt(double start, double stop) {
    spinning_ = false;
    spinStartedAt_ = start;
    spinStoppedAt_ = stop;
    double remaining = stop + BLSpinSettleDuration(start, stop) - BLMediaTime();
    if (remaining <= 0) {
        spinStoppedAt_ = 0;
        remaining = 0;
    }
    installSpinAnimation();
    applyStateAnimated(false);
    return remaining;
}

// Replaces the rotation with the one the fields call for: endless while spinning_, a single
// slowing run while spinStoppedAt_ is positive, none otherwise. It works from absolute start and
// stop times, so a repeated call picks the rotation up where the clock puts it.
void BLPillButton::installSpinAnimation() {
    if (!glyphLayer_)
        return;
    glyphLayer_->removeAnimation(BLSpinAnimationKey);
    if (!spinning_ && spinStoppedAt_ <= 0)
        return;
    const double now = BLMediaTime();
    const double local = glyphLayer_->convertTime(now);
    // Clockwise on screen in both geometries.
    const double fullTurn = glyphFlipped_ ? 2 * M_PI : -2 * M_PI;

    tk::BasicAnimation rotation;
    rotation.keyPath = tk::keys::rotationZ;
    if (spinning_) {
        rotation.from = 0.0;
        rotation.to = fullTurn;
        rotation.duration = BLMotionSpinner;
        rotation.repeatCount = tk::BasicAnimation::forever;
        rotation.removedOnCompletion = false;
        // Begun in the past, so the phase is that of a spin that began at spinStartedAt.
        rotation.beginTime = local - std::max(now - spinStartedAt_, 0.0);
    } else {
        // phase and toUpright are seconds of turning, hence the division by BLMotionSpinner. If a
        // turn took 1 second, a phase of 0.3 with 0.2 to upright would run from 0.3 to 0.5 of a
        // turn.
        const double phase = BLSpinPhase(spinStartedAt_, spinStoppedAt_);
        const double toUpright = BLSpinTimeToUpright(spinStartedAt_, spinStoppedAt_);
        rotation.from = fullTurn * phase / BLMotionSpinner;
        // A whole number of half turns: the glyph's resting rotation looks the same.
        rotation.to = fullTurn * (phase + toUpright) / BLMotionSpinner;
        rotation.duration = BLSpinSettleDuration(spinStartedAt_, spinStoppedAt_);
        rotation.timing = BLDecelerateEasing();
        rotation.removedOnCompletion = true;
        // Counted from the stop, so a rotation reinstalled halfway through the settling continues
        // there instead of starting over.
        rotation.beginTime = local - std::max(now - spinStoppedAt_, 0.0);
    }
    glyphLayer_->addAnimation(std::move(rotation), BLSpinAnimationKey);
}

void BLPillButton::updateTrackingAreas() {
    tk::Control::updateTrackingAreas();
    removeAllTrackingAreas();
    addTrackingArea(bounds(), tk::TrackingMouseEnteredAndExited | tk::TrackingActiveAlways |
                                  tk::TrackingInVisibleRect);
}

bool BLPillButton::containsEvent(const tk::MouseEvent& e) const {
    return bounds().contains(convertFromWindow(e.locationInWindow));
}

void BLPillButton::mouseEntered(const tk::MouseEvent&) {
    hovering_ = true;
    applyStateAnimated(true);
}

void BLPillButton::mouseExited(const tk::MouseEvent&) {
    hovering_ = false;
    // Leaving cancels the press; mouseDragged sets it again if the pointer is dragged back inside.
    pressed_ = false;
    applyStateAnimated(true);
}

void BLPillButton::mouseDown(const tk::MouseEvent&) {
    // A disabled button still consumes the press.
    if (!isEnabled())
        return;
    pressed_ = true;
    applyStateAnimated(true);
}

void BLPillButton::mouseDragged(const tk::MouseEvent& e) {
    if (!isEnabled())
        return;
    const bool inside = containsEvent(e);
    // Drag events arrive in a stream; only crossing the edge changes pressed_ and starts a fade.
    if (pressed_ == inside)
        return;
    pressed_ = inside;
    applyStateAnimated(true);
}

void BLPillButton::mouseUp(const tk::MouseEvent& e) {
    if (!isEnabled())
        return;
    // Saved before the reset, because the flag decides below whether this release is a click. A
    // press dragged outside has already cleared it.
    const bool wasPressed = pressed_;
    pressed_ = false;
    applyStateAnimated(true);
    // The action goes out after the state is consistent; the action may drop this button from
    // its panel, so keep it alive through the call.
    if (wasPressed && containsEvent(e)) {
        const std::shared_ptr<tk::View> keepAlive = weak_from_this().lock();
        sendAction();
    }
}

void BLPillButton::drawRect(tk::Canvas& canvas, const tk::Rect&) {
    // Without a title, as on a new refresh button, there is nothing to paint: the glyph comes from
    // its own layer.
    if (title_.empty())
        return;
    const tk::Font font = titleFont_.value_or(defaultTitleFont());
    const tk::Size size = tk::measureText(title_, font);
    const tk::Rect b = bounds();
    canvas.drawText(title_, font, currentForeground(),
                    {b.midX() - size.width / 2, b.midY() - size.height / 2});
}
