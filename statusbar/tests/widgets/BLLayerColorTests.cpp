/*
 * Checks how BLSetLayerColor changes a layer's colour, at once or as a timed fade. The layer holds
 * two values: the model value, which jumps to the target, and the presentation colour, which
 * follows a running fade. The tests move the platform's clock by hand and compare both.
 */
#include "views/BLLayerColor.h"

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "model/BLPalette.h"

namespace {

using widgets_test::colorNear;

class BLLayerColor : public widgets_test::PlatformTest {
protected:
    std::shared_ptr<tk::Layer> layer = tk::Layer::make();
    const tk::Color red = BLHex(0xFF0000);
    const tk::Color blue = BLHex(0x0000FF);

    // Reads the colour as shown at the current clock time, fades included, rather than the model
    // value.
    tk::Color onScreen() const {
        return layer->presentationColor(tk::keys::backgroundColor).value_or(tk::Color{});
    }
};

TEST_F(BLLayerColor, InterruptedTransitionContinuesFromTheColourOnScreen) {
    BLSetLayerColor(*layer, tk::keys::backgroundColor, red, 0);
    BLSetLayerColor(*layer, tk::keys::backgroundColor, blue, 0.1);
    // No time has passed, so the screen still shows red although the fade to blue has been set up.
    EXPECT_TRUE(colorNear(onScreen(), red));
    platform.advance(0.05);
    const tk::Color midway = onScreen();
    // Halfway in time need not be halfway in colour, because the fade is eased; hence the wide
    // range.
    EXPECT_GT(midway.blue, 0.2);
    EXPECT_LT(midway.blue, 0.95);

    // Hover out before the fade in finished: back to red from where the colour is now.
    BLSetLayerColor(*layer, tk::keys::backgroundColor, red, 0.1);
    EXPECT_EQ(layer->value(tk::keys::backgroundColor), tk::AnimValue(red));
    const tk::BasicAnimation* fade = layer->animationForKey(tk::keys::backgroundColor);
    ASSERT_NE(fade, nullptr);
    // The new fade starts from the colour that was showing, not from the old target blue, which
    // would make a visible jump.
    EXPECT_EQ(fade->from, tk::AnimValue(midway));
    EXPECT_EQ(fade->to, tk::AnimValue(red));
    EXPECT_DOUBLE_EQ(fade->duration, 0.1);
    EXPECT_EQ(fade->timing, BLStandardEasing());
    EXPECT_TRUE(colorNear(onScreen(), midway, 0));
    // The second fade replaced the first under the same key; two at once would compete for the
    // colour.
    EXPECT_EQ(layer->animationKeys().size(), 1u);

    platform.advance(0.05);
    EXPECT_GT(onScreen().red, 0.5);
    EXPECT_GT(onScreen().blue, 0.0); // still on its way: the new fade lasts the full duration
    // That makes 0.11 s since the second call, past its 0.1 s.
    platform.advance(0.06);
    EXPECT_EQ(onScreen(), red);
}

TEST_F(BLLayerColor, SameTargetAddsNothingAndZeroDurationCancels) {
    BLSetLayerColor(*layer, tk::keys::backgroundColor, red, 0.1);
    platform.advance(0.2);
    // The first fade ended after 0.1 of the 0.2 s, and the target is the same red, so there is
    // nothing to animate.
    BLSetLayerColor(*layer, tk::keys::backgroundColor, red, 0.1);
    EXPECT_EQ(layer->animationForKey(tk::keys::backgroundColor), nullptr);

    BLSetLayerColor(*layer, tk::keys::backgroundColor, blue, 0.1);
    platform.advance(0.03);
    ASSERT_NE(layer->animationForKey(tk::keys::backgroundColor), nullptr);
    // Blue is already the target, yet the call must not return early: a zero duration has to
    // remove the running fade and show blue at once.
    BLSetLayerColor(*layer, tk::keys::backgroundColor, blue, 0);
    EXPECT_EQ(layer->animationForKey(tk::keys::backgroundColor), nullptr);
    EXPECT_EQ(onScreen(), blue);

    // A missing colour means transparent, not "no value".
    BLSetLayerColor(*layer, tk::keys::backgroundColor, std::nullopt, 0);
    EXPECT_EQ(layer->value(tk::keys::backgroundColor), tk::AnimValue(tk::Color::clear()));
}

TEST_F(BLLayerColor, ModelChangeMakesNoImplicitAnimationInALayerTree) {
    // A standalone layer in a tree would otherwise run its own 0.25 s transition.
    auto parent = tk::Layer::make();
    auto glyph = tk::ShapeLayer::make();
    parent->addSublayer(glyph);
    BLSetLayerColor(*glyph, tk::keys::strokeColor, red, 0);
    // The clock has not moved, so red must show immediately, with no animation left on the layer.
    EXPECT_TRUE(glyph->animationKeys().empty());
    EXPECT_EQ(glyph->presentationColor(tk::keys::strokeColor), red);
}

} // namespace
