// The panel's one button: footer buttons, provider chips and refresh buttons. A rounded,
// layer-backed background and a title drawn by the button, optionally a stroked vector glyph; its
// look is a small state machine over enabled, hovered and pressed, cross-fading between states.
// It fires like a push button: on release inside after a press inside.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Control.h"
#include "Font.h"
#include "Layer.h"
#include "model/BLPalette.h"

enum BLPillStyle : std::int64_t {
    BLPillStyleFilled = 0,
    BLPillStylePlain = 1,
    BLPillStyleMuted = 2,
};

class BLPillButton : public tk::Control {
public:
    explicit BLPillButton(const tk::Rect& frame = {});

    // A titled button with a zero frame, coloured by style (any unknown style leaves every colour
    // unset: transparent, with the system label colour as text).
    static std::shared_ptr<BLPillButton> buttonWithTitle(const std::optional<std::string>& title,
                                                         std::int64_t style,
                                                         const BLPalette& palette,
                                                         std::weak_ptr<void> target,
                                                         tk::Control::Action action);
    // A glyph-only refresh button with a zero frame and a glyph of glyphSize points.
    static std::shared_ptr<BLPillButton> refreshButtonWithGlyphSize(double glyphSize,
                                                                    const BLPalette& palette,
                                                                    std::weak_ptr<void> target,
                                                                    tk::Control::Action action);

    template <typename T, typename Sender>
    static std::shared_ptr<BLPillButton>
    buttonWithTitle(const std::optional<std::string>& title, std::int64_t style,
                    const BLPalette& palette, const std::shared_ptr<T>& target,
                    void (T::*method)(Sender*)) {
        return buttonWithTitle(title, style, palette, target, boundAction(target, method));
    }
    template <typename T, typename Sender>
    static std::shared_ptr<BLPillButton>
    refreshButtonWithGlyphSize(double glyphSize, const BLPalette& palette,
                               const std::shared_ptr<T>& target, void (T::*method)(Sender*)) {
        return refreshButtonWithGlyphSize(glyphSize, palette, target, boundAction(target, method));
    }

    bool isFlipped() const override { return true; }
    // The panel never activates, so the click that reaches it must act.
    bool acceptsFirstMouse(const tk::MouseEvent*) const override { return true; }
    bool isOpaque() const override { return false; }
    void setEnabled(bool enabled) override;

    tk::Color currentBackground() const;
    tk::Color currentForeground() const;
    // Brings the layers to the current state; animated only when asked and in a window.
    void applyStateAnimated(bool animated);

    void setFrameSize(tk::Size size) override;
    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;
    void viewWillDraw() override;
    void layoutGlyph();

    // Refresh spin: spin from start; or settle a spin that ran from start to stop, returning the
    // seconds the settle still has to run (0 when it is over).
    void spinSince(double start);
    double settleSpinStartedAt(double start, double stop);
    void installSpinAnimation();

    void updateTrackingAreas() override;
    void mouseEntered(const tk::MouseEvent& e) override;
    void mouseExited(const tk::MouseEvent& e) override;
    void mouseDown(const tk::MouseEvent& e) override;
    void mouseDragged(const tk::MouseEvent& e) override;
    void mouseUp(const tk::MouseEvent& e) override;
    void drawRect(tk::Canvas& canvas, const tk::Rect& dirty) override;

    // The look. A setter returns at once on an equal value; a change marks the button for
    // display, and the layers take it at the next draw or applyStateAnimated, whichever is first.
    std::int64_t blStyle() const { return blStyle_; }
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::optional<tk::Font>& titleFont() const { return titleFont_; }
    void setTitleFont(const std::optional<tk::Font>& font);
    const tk::OptionalColor& restBg() const { return restBg_; }
    void setRestBg(const tk::OptionalColor& color);
    const tk::OptionalColor& hoverBg() const { return hoverBg_; }
    void setHoverBg(const tk::OptionalColor& color);
    const tk::OptionalColor& pressedBg() const { return pressedBg_; }
    void setPressedBg(const tk::OptionalColor& color);
    const tk::OptionalColor& fgColor() const { return fgColor_; }
    void setFgColor(const tk::OptionalColor& color);
    const tk::OptionalColor& hoverFgColor() const { return hoverFgColor_; }
    void setHoverFgColor(const tk::OptionalColor& color);
    const tk::OptionalColor& borderColor() const { return borderColor_; }
    void setBorderColor(const tk::OptionalColor& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    // The pointer state the mouse events drive, settable like the look.
    bool isHovering() const { return hovering_; }
    void setHovering(bool hovering);
    bool isPressed() const { return pressed_; }
    void setPressed(bool pressed);

    // Not drawn: the cross-fade's length and what the button stands for.
    double stateDuration() const { return stateDuration_; }
    void setStateDuration(double seconds) { stateDuration_ = seconds; }
    const std::optional<std::string>& providerIdentifier() const { return providerIdentifier_; }
    void setProviderIdentifier(std::optional<std::string> id) {
        providerIdentifier_ = std::move(id);
    }
    const std::optional<std::string>& accountIdentifier() const { return accountIdentifier_; }
    void setAccountIdentifier(std::optional<std::string> id) { accountIdentifier_ = std::move(id); }

    // The refresh glyph and its spin, as the factory, layoutGlyph and the spin calls leave them.
    const std::shared_ptr<tk::ShapeLayer>& glyphLayer() const { return glyphLayer_; }
    double glyphSize() const { return glyphSize_; }
    bool glyphFlipped() const { return glyphFlipped_; }
    bool isSpinning() const { return spinning_; }
    double spinStartedAt() const { return spinStartedAt_; }
    double spinStoppedAt() const { return spinStoppedAt_; }

    static tk::Font defaultTitleFont() { return tk::Font::system(12, tk::FontWeight::Medium); }

private:
    template <typename T, typename Sender>
    static tk::Control::Action boundAction(const std::shared_ptr<T>& target,
                                           void (T::*method)(Sender*)) {
        std::weak_ptr<T> weak = target;
        return [weak, method](tk::Control& sender) {
            if (auto strong = weak.lock())
                ((*strong).*method)(static_cast<Sender*>(&sender));
        };
    }
    bool containsEvent(const tk::MouseEvent& e) const;
    // A look value changed: mark for display, and for the layers at the next draw.
    void lookChanged();
    template <typename T>
    void setLook(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        lookChanged();
    }

    std::int64_t blStyle_ = 0;
    std::string title_;
    std::optional<tk::Font> titleFont_;
    tk::OptionalColor restBg_;
    tk::OptionalColor hoverBg_;
    tk::OptionalColor pressedBg_;
    tk::OptionalColor fgColor_;
    tk::OptionalColor hoverFgColor_;
    tk::OptionalColor borderColor_;
    double cornerRadius_ = 6;
    double stateDuration_ = 0.12;
    bool hovering_ = false;
    bool pressed_ = false;
    std::optional<std::string> providerIdentifier_;
    std::optional<std::string> accountIdentifier_;
    std::shared_ptr<tk::ShapeLayer> glyphLayer_;
    double glyphSize_ = 0;
    bool glyphFlipped_ = false;
    bool spinning_ = false;
    double spinStartedAt_ = 0;
    double spinStoppedAt_ = 0;
    bool layersStale_ = false; // the layers still show an earlier look
};
