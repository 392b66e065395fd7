#include "BLPillButton.h"

#include <cmath>

#include "BLLayerColor.h"
#include "BLPlatformAccess.h"
#include "BLRefreshGlyph.h"
#include "BLSpin.h"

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
    button->title = title.value_or("");
    button->setTarget(std::move(target));
    button->setAction(std::move(action));
    button->blStyle = style;
    button->titleFont = defaultTitleFont();
    switch (style) {
    case BLPillStyleFilled:
        button->restBg = palette.accent;
        button->hoverBg = palette.accentHover;
        button->pressedBg = palette.accentPressed;
        button->fgColor = palette.onAccent;
        break;
    case BLPillStylePlain:
    case BLPillStyleMuted:
        button->restBg = tk::Color::clear();
        button->hoverBg = palette.textPrimary.withAlpha(0.06);
        button->pressedBg = palette.textPrimary.withAlpha(0.1);
        button->fgColor = style == BLPillStylePlain ? palette.textSecondary : palette.textTertiary;
        break;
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
    button->blStyle = BLPillStyleMuted;
    button->restBg = tk::Color::clear();
    button->hoverBg = palette.textPrimary.withAlpha(0.06);
    button->pressedBg = palette.textPrimary.withAlpha(0.1);
    button->fgColor = palette.textSecondary;
    button->hoverFgColor = palette.textPrimary;
    button->stateDuration = BLMotionFast;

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
    button->glyphLayer = glyph;
    button->glyphSize = glyphSize;
    button->layoutGlyph();
    button->applyStateAnimated(false);
    return button;
}

void BLPillButton::setEnabled(bool enabled) {
    tk::Control::setEnabled(enabled);
    applyStateAnimated(false);
}

tk::Color BLPillButton::currentBackground() const {
    const tk::Color base = restBg.value_or(tk::Color::clear());
    if (!isEnabled())
        return *BLFaded(base, 0.5);
    if (pressed)
        return pressedBg.value_or(base);
    if (hovering)
        return hoverBg.value_or(base);
    return base;
}

tk::Color BLPillButton::currentForeground() const {
    const tk::Color base = fgColor.value_or(BLSystemLabelColor(*this));
    // A busy refresh button is disabled, yet its spinning glyph keeps its full colour.
    if (spinning)
        return base;
    if (!isEnabled())
        return *BLFaded(base, 0.55);
    if (pressed)
        return hoverFgColor.value_or(*BLFaded(base, 0.7));
    if (hovering)
        return hoverFgColor.value_or(base);
    return base;
}

void BLPillButton::applyStateAnimated(bool animated) {
    const double duration = animated && window() != nullptr ? stateDuration : 0;
    {
        tk::Transaction noImplicitAnimation(true);
        layer()->setCornerRadius(cornerRadius);
        layer()->setBorderWidth(borderColor ? 1 : 0);
        layer()->setBorderColor(borderColor);
    }
    BLSetLayerColor(*layer(), tk::keys::backgroundColor, currentBackground(), duration);
    if (glyphLayer)
        BLSetLayerColor(*glyphLayer, tk::keys::strokeColor, currentForeground(), duration);
    if (!title.empty())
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
    hovering = mouse && bounds().contains(*mouse);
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
}

void BLPillButton::layoutGlyph() {
    if (!glyphLayer)
        return;
    tk::Transaction noImplicitAnimation(true);
    const tk::Rect b = bounds();
    glyphLayer->setPosition({b.minX() + b.width() * 0.5, b.minY() + b.height() * 0.5});
    glyphLayer->setBounds({0, 0, glyphSize, glyphSize});
    glyphLayer->setContentsScale(BLBackingScaleFactor(*this));
    const bool flipped = glyphLayer->contentsAreFlipped();
    if (!glyphLayer->path() || glyphFlipped != flipped) {
        glyphFlipped = flipped;
        glyphLayer->setPath(BLCreateRefreshGlyphPath(flipped, glyphSize));
        // The rotation's direction depends on the geometry.
        installSpinAnimation();
    }
}

void BLPillButton::spinSince(double start) {
    spinning = true;
    spinStartedAt = start;
    spinStoppedAt = 0;
    installSpinAnimation();
    applyStateAnimated(false);
}

double BLPillButton::settleSpinStartedAt(double start, double stop) {
    spinning = false;
    spinStartedAt = start;
    spinStoppedAt = stop;
    double remaining = stop + BLSpinSettleDuration(start, stop) - BLMediaTime();
    if (remaining <= 0) {
        spinStoppedAt = 0;
        remaining = 0;
    }
    installSpinAnimation();
    applyStateAnimated(false);
    return remaining;
}

void BLPillButton::installSpinAnimation() {
    if (!glyphLayer)
        return;
    glyphLayer->removeAnimation(BLSpinAnimationKey);
    if (!spinning && spinStoppedAt <= 0)
        return;
    const double now = BLMediaTime();
    const double local = glyphLayer->convertTime(now);
    // Clockwise on screen in both geometries.
    const double fullTurn = glyphFlipped ? 2 * M_PI : -2 * M_PI;

    tk::BasicAnimation rotation;
    rotation.keyPath = tk::keys::rotationZ;
    if (spinning) {
        rotation.from = 0.0;
        rotation.to = fullTurn;
        rotation.duration = BLMotionSpinner;
        rotation.repeatCount = tk::BasicAnimation::forever;
        rotation.removedOnCompletion = false;
        // Begun in the past, so the phase is that of a spin that began at spinStartedAt.
        rotation.beginTime = local - std::max(now - spinStartedAt, 0.0);
    } else {
        const double phase = BLSpinPhase(spinStartedAt, spinStoppedAt);
        const double toUpright = BLSpinTimeToUpright(spinStartedAt, spinStoppedAt);
        rotation.from = fullTurn * phase / BLMotionSpinner;
        // A whole number of half turns: the glyph's resting rotation looks the same.
        rotation.to = fullTurn * (phase + toUpright) / BLMotionSpinner;
        rotation.duration = BLSpinSettleDuration(spinStartedAt, spinStoppedAt);
        rotation.timing = BLDecelerateEasing();
        rotation.removedOnCompletion = true;
        rotation.beginTime = local - std::max(now - spinStoppedAt, 0.0);
    }
    glyphLayer->addAnimation(std::move(rotation), BLSpinAnimationKey);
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
    hovering = true;
    applyStateAnimated(true);
}

void BLPillButton::mouseExited(const tk::MouseEvent&) {
    hovering = false;
    pressed = false;
    applyStateAnimated(true);
}

void BLPillButton::mouseDown(const tk::MouseEvent&) {
    // A disabled button still consumes the press.
    if (!isEnabled())
        return;
    pressed = true;
    applyStateAnimated(true);
}

void BLPillButton::mouseDragged(const tk::MouseEvent& e) {
    if (!isEnabled())
        return;
    const bool inside = containsEvent(e);
    if (pressed == inside)
        return;
    pressed = inside;
    applyStateAnimated(true);
}

void BLPillButton::mouseUp(const tk::MouseEvent& e) {
    if (!isEnabled())
        return;
    const bool wasPressed = pressed;
    pressed = false;
    applyStateAnimated(true);
    // The action goes out after the state is consistent; the action may drop this button from
    // its panel, so keep it alive through the call.
    if (wasPressed && containsEvent(e)) {
        const std::shared_ptr<tk::View> keepAlive = weak_from_this().lock();
        sendAction();
    }
}

void BLPillButton::drawRect(tk::Canvas& canvas, const tk::Rect&) {
    if (title.empty())
        return;
    const tk::Font font = titleFont.value_or(defaultTitleFont());
    const tk::Size size = tk::measureText(title, font);
    const tk::Rect b = bounds();
    canvas.drawText(title, font, currentForeground(),
                    {b.midX() - size.width / 2, b.midY() - size.height / 2});
}
