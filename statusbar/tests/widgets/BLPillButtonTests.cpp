/*
 * Drives BLPillButton on a simulated platform and checks its colours, clicks, fades, border and
 * refresh glyph. The fixture supplies a dark palette, a target object and an action that counts
 * what was sent. State reaches a button either directly through its setters or through simulated
 * mouse events, which need the button shown in the window. Colours are read both from the button
 * and from what its layer presents, because a fade can leave the layer behind the state.
 */
#include "views/BLPillButton.h"

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "model/BLPalette.h"
#include "views/BLRefreshGlyph.h"

namespace {

using widgets_test::colorNear;

class BLPillButtonTest : public widgets_test::PlatformTest {
protected:
    const BLPalette palette = BLDarkPalette();
    int sent = 0;
    // Buttons must not keep this alive: the press test drops it and expects the button to notice
    // and stay silent.
    std::shared_ptr<int> target = std::make_shared<int>(0);

    tk::Control::Action countingAction() {
        return [this](tk::Control&) {
            ++sent;
        };
    }
    std::shared_ptr<BLPillButton> titled(std::int64_t style) {
        return BLPillButton::buttonWithTitle("Quit", style, palette, target, countingAction());
    }
};

struct StateCase {
    const char* name;
    bool enabled;
    bool hovering;
    bool pressed;
    bool spinning;
};

// A row's position is its index into the Expected arrays below, so rows and expected colours must
// be reordered together.
const StateCase kStates[] = {
    {"rest", true, false, false, false},
    {"hover", true, true, false, false},
    {"pressed", true, true, true, false},
    {"disabled", false, false, false, false},
    {"disabled while hovered and pressed", false, true, true, false},
    {"disabled and spinning", false, false, false, true},
};

TEST_F(BLPillButtonTest, ColoursInEveryStateAndStyle) {
    const tk::Color clear = tk::Color::clear();
    const tk::Color overlay6 = palette.textPrimary.withAlpha(0.06);
    const tk::Color overlay10 = palette.textPrimary.withAlpha(0.1);
    const tk::Color label = tk::Color{1, 1, 1, 0.85}; // system label colour, dark appearance
    // An unknown style takes its foreground from the system label colour, so the appearance has to
    // be dark before that button is coloured.
    content->setAppearanceDark(true);

    struct Expected {
        tk::Color background[6];
        tk::Color foreground[6];
    };
    // Scales the existing alpha, which matters for label: 0.85 times 0.55 is 0.4675, not 0.55.
    auto faded = [](tk::Color c, double f) {
        return c.withAlpha(c.alpha * f);
    };
    const tk::Color secondary = palette.textSecondary;
    const tk::Color tertiary = palette.textTertiary;
    const tk::Color onAccent = palette.onAccent;
    struct StyleCase {
        const char* name;
        std::shared_ptr<BLPillButton> button;
        Expected expected;
    };
    // Across the titled styles the foreground drops to 0.7 when pressed and 0.55 when disabled,
    // but a spinning button keeps full strength although it is disabled. Disabled wins over hover
    // and press. The refresh button differs: hover and press both switch it to textPrimary with no
    // fade.
    StyleCase styles[] = {
        {"filled",
         titled(BLPillStyleFilled),
         {{palette.accent, palette.accentHover, palette.accentPressed, faded(palette.accent, 0.5),
           faded(palette.accent, 0.5), faded(palette.accent, 0.5)},
          {onAccent, onAccent, faded(onAccent, 0.7), faded(onAccent, 0.55), faded(onAccent, 0.55),
           onAccent}}},
        {"plain",
         titled(BLPillStylePlain),
         {{clear, overlay6, overlay10, clear, clear, clear},
          {secondary, secondary, faded(secondary, 0.7), faded(secondary, 0.55),
           faded(secondary, 0.55), secondary}}},
        {"muted",
         titled(BLPillStyleMuted),
         {{clear, overlay6, overlay10, clear, clear, clear},
          {tertiary, tertiary, faded(tertiary, 0.7), faded(tertiary, 0.55), faded(tertiary, 0.55),
           tertiary}}},
        {"unknown style 7",
         titled(7),
         {{clear, clear, clear, clear, clear, clear},
          {label, label, faded(label, 0.7), faded(label, 0.55), faded(label, 0.55), label}}},
        {"refresh",
         BLPillButton::refreshButtonWithGlyphSize(15, palette, target, countingAction()),
         {{clear, overlay6, overlay10, clear, clear, clear},
          {secondary, palette.textPrimary, palette.textPrimary, faded(secondary, 0.55),
           faded(secondary, 0.55), secondary}}},
    };

    for (StyleCase& style : styles) {
        show(style.button, {10, 10, 72, 28});
        for (int i = 0; i < 6; ++i) {
            const StateCase& state = kStates[i];
            SCOPED_TRACE(std::string(style.name) + ", " + state.name);
            BLPillButton& b = *style.button;
            // Setting the flags first and enabled last lets that last call settle the layer on the
            // complete state, so its presented colour can be compared without advancing the clock.
            b.setHovering(state.hovering);
            b.setPressed(state.pressed);
            // Spinning comes last in the table: only ever started, never stopped.
            if (state.spinning && !b.isSpinning())
                b.spinSince(platform.mediaTime());
            ASSERT_EQ(b.isSpinning(), state.spinning);
            b.setEnabled(state.enabled); // applies the state at once
            EXPECT_EQ(b.currentBackground(), style.expected.background[i]);
            EXPECT_EQ(b.currentForeground(), style.expected.foreground[i]);
            EXPECT_EQ(b.layer()->presentationColor(tk::keys::backgroundColor),
                      style.expected.background[i]);
            if (b.glyphLayer()) {
                EXPECT_EQ(b.glyphLayer()->presentationColor(tk::keys::strokeColor),
                          style.expected.foreground[i]);
            }
        }
        style.button->removeFromSuperview();
    }
}

TEST_F(BLPillButtonTest, PressDragOutDragInReleaseSendsOnce) {
    auto button = titled(BLPillStylePlain);
    show(button, {20, 20, 72, 28});
    // In button coordinates: the first point is the centre of the 72 by 28 frame, the second lies
    // 32 points past its 28-point height.
    const tk::Point inside = onScreen(*button, {36, 14});
    const tk::Point outside = onScreen(*button, {36, 60});

    platform.moveMouse(inside);
    EXPECT_TRUE(button->isHovering());
    platform.mouseDown(inside);
    EXPECT_TRUE(button->isPressed());
    platform.mouseDragged(outside);
    EXPECT_FALSE(button->isPressed());
    // Leaving the button must drop the pressed overlay, but the press is still tracked: coming
    // back with the mouse down arms it again.
    EXPECT_NE(button->currentBackground(), palette.textPrimary.withAlpha(0.1));
    platform.mouseDragged(inside);
    EXPECT_TRUE(button->isPressed());
    platform.mouseUp(inside);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(sent, 1);

    // Released outside: nothing.
    platform.mouseDown(inside);
    platform.mouseDragged(outside);
    platform.mouseUp(outside);
    EXPECT_EQ(sent, 1);

    // A press that began while disabled sends nothing, even if enabled before the release.
    button->setEnabled(false);
    platform.mouseDown(inside);
    EXPECT_FALSE(button->isPressed());
    button->setEnabled(true);
    platform.mouseUp(inside);
    EXPECT_EQ(sent, 1);

    // No target left: a completed click sends nothing.
    target.reset();
    platform.mouseDown(inside);
    platform.mouseUp(inside);
    EXPECT_EQ(sent, 1);
}

TEST_F(BLPillButtonTest, StateChangesCrossFadeOnlyInAWindow) {
    // Not added to a window, so even an animated apply sets the colour at once and leaves no
    // animation behind.
    auto loose = titled(BLPillStyleFilled);
    loose->setHovering(true);
    loose->applyStateAnimated(true);
    EXPECT_EQ(loose->layer()->animationForKey(tk::keys::backgroundColor), nullptr);
    EXPECT_EQ(loose->layer()->presentationColor(tk::keys::backgroundColor), palette.accentHover);

    auto shown = titled(BLPillStyleFilled);
    show(shown, {20, 20, 72, 28});
    // Hovering by a simulated pointer move starts the fade; 0.13 seconds is just past its 0.12, so
    // the colour must then match with no tolerance.
    platform.moveMouse(onScreen(*shown, {10, 10}));
    const tk::BasicAnimation* fade = shown->layer()->animationForKey(tk::keys::backgroundColor);
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->duration, 0.12);
    platform.advance(0.13);
    EXPECT_TRUE(colorNear(*shown->layer()->presentationColor(tk::keys::backgroundColor),
                          palette.accentHover, 0));
}

TEST_F(BLPillButtonTest, StartsHoveredUnderARestingPointerAndShowsLateBorderOnNextApply) {
    auto button = titled(BLPillStylePlain);
    // The pointer is parked at (50, 50), inside the frame of 40 to 112 by 40 to 68, before the
    // button is added. No later move arrives, so the button has to find the pointer by itself, and
    // it shows the hover colour without a fade.
    button->setFrame({40, 40, 72, 28});
    platform.moveMouse(
        window->convertPointToScreen(content->convertPointToView({50, 50}, nullptr)));
    content->addSubview(button);
    EXPECT_TRUE(button->isHovering());
    EXPECT_EQ(button->layer()->presentationColor(tk::keys::backgroundColor),
              palette.textPrimary.withAlpha(0.06));

    // Setting the border colour leaves the layer alone; the width goes from 0 to 1 when the state
    // is next applied.
    button->setBorderColor(palette.border);
    EXPECT_EQ(button->layer()->borderWidth(), 0);
    button->applyStateAnimated(false);
    EXPECT_EQ(button->layer()->borderWidth(), 1);
    EXPECT_EQ(button->layer()->borderColor(), palette.border);
}

TEST_F(BLPillButtonTest, RefreshGlyphLayerIsCentredAndBuiltForItsGeometry) {
    auto button = BLPillButton::refreshButtonWithGlyphSize(12, palette, target, countingAction());
    ASSERT_TRUE(button->glyphLayer());
    EXPECT_EQ(button->blStyle(), BLPillStyleMuted);
    EXPECT_EQ(button->title(), "");
    EXPECT_DOUBLE_EQ(button->stateDuration(), BLMotionFast);
    EXPECT_DOUBLE_EQ(button->glyphLayer()->lineWidth(), 1.0);
    EXPECT_EQ(button->glyphLayer()->lineCap(), tk::LineCap::Round);
    EXPECT_FALSE(button->glyphLayer()->fillColor().has_value());
    EXPECT_EQ(button->glyphLayer()->bounds(), (tk::Rect{0, 0, 12, 12}));
    ASSERT_TRUE(button->glyphLayer()->path().has_value());

    // The glyph must sit at the centre and follow a resize: 18 / 2 = 9, then 28 / 2 = 14. The
    // scale is checked after showing, since it has to match the window's.
    show(button, {100, 60, 18, 18});
    EXPECT_EQ(button->glyphLayer()->position(), (tk::Point{9, 9}));
    button->setFrameSize({28, 28});
    EXPECT_EQ(button->glyphLayer()->position(), (tk::Point{14, 14}));
    EXPECT_EQ(button->glyphLayer()->contentsScale(), window->backingScaleFactor());
    EXPECT_EQ(button->glyphFlipped(), button->glyphLayer()->contentsAreFlipped());
    // The path is built for one orientation, so it has to agree with the layer's flip; a path for
    // the other orientation would be drawn upside down.
    EXPECT_EQ(*button->glyphLayer()->path(), BLCreateRefreshGlyphPath(button->glyphFlipped(), 12));
    EXPECT_TRUE(button->glyphLayer()->animationKeys().empty()); // no implicit transitions
}

} // namespace
