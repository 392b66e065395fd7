// The panel's one button: footer buttons, provider chips and refresh buttons. A rounded,
// layer-backed background and a title drawn by the button, optionally a stroked vector glyph; its
// look is a small state machine over enabled, hovered and pressed, cross-fading between states.
// It fires like a push button: on release inside after a press inside.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "BLPalette.h"
#include "Control.h"
#include "Font.h"
#include "Layer.h"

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

    // Properties: setters only store; the next applyStateAnimated (or draw, for the title) shows
    // them.
    std::int64_t blStyle = 0;
    std::string title;
    std::optional<tk::Font> titleFont;
    tk::OptionalColor restBg;
    tk::OptionalColor hoverBg;
    tk::OptionalColor pressedBg;
    tk::OptionalColor fgColor;
    tk::OptionalColor hoverFgColor;
    tk::OptionalColor borderColor;
    double cornerRadius = 6;
    double stateDuration = 0.12;
    bool hovering = false;
    bool pressed = false;
    std::optional<std::string> providerIdentifier;
    std::optional<std::string> accountIdentifier;
    std::shared_ptr<tk::ShapeLayer> glyphLayer;
    double glyphSize = 0;
    bool glyphFlipped = false;
    bool spinning = false;
    double spinStartedAt = 0;
    double spinStoppedAt = 0;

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
};
