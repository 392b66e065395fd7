// Keyed animations evaluated at a stepped media clock, timing curves, implicit actions and
// transactions.
#include <cmath>
#include <numbers>

#include "Layer.h"
#include "ToolkitTestSupport.h"

namespace {

constexpr double kPi = std::numbers::pi;

double rotationAt(const tk::Layer& layer) {
    // Reads the value as animated at the current media time, while rotation() reads the model
    // value.
    return layer.presentationDouble(tk::keys::rotationZ);
}

} // namespace

TEST(TimingFunction, EvaluatesTheCurveAtTheTimeFraction) {
    const tk::TimingFunction standard{0.4f, 0, 0.2f, 1};
    // Control points at x = 1/3 and 2/3 make the curve's x equal to its parameter t, which leaves
    // y = 2t - t^2.
    const tk::TimingFunction decelerate{1.0f / 3, 2.0f / 3, 2.0f / 3, 1};
    EXPECT_DOUBLE_EQ(tk::TimingFunction::linear().evaluate(0.3), 0.3);
    EXPECT_EQ(standard.evaluate(0), 0);
    EXPECT_EQ(standard.evaluate(1), 1);
    // Fractions outside 0 to 1 are held at the curve's ends.
    EXPECT_EQ(standard.evaluate(-1), 0);
    EXPECT_EQ(standard.evaluate(2), 1);
    EXPECT_GT(standard.evaluate(0.5), 0.75); // ease-out heavy: most of the way by half
    EXPECT_LT(standard.evaluate(0.5), 0.85);
    EXPECT_LT(standard.evaluate(0.1), 0.1); // but a slow start
    // This curve is a parabola in disguise: y = 1 - (1 - x)^2, so its slope at 0 is exactly 2.
    for (double x : {0.01, 0.25, 0.5, 0.9}) {
        SCOPED_TRACE(x);
        // At x = 0.25 the expected value is 1 - 0.75 * 0.75 = 0.4375. The tolerance leaves room
        // for control points written in float precision.
        EXPECT_NEAR(decelerate.evaluate(x), 1 - (1 - x) * (1 - x), 1e-6);
    }
}

class LayerAnimation : public ::testing::Test {
protected:
    tk::testing::TestPlatform platform; // clock at 1000 s
    // Declared after the platform, so the layer is destroyed first, while the platform still
    // exists.
    std::shared_ptr<tk::Layer> layer = tk::Layer::make();
};

TEST_F(LayerAnimation, ABeginTimeInThePastStartsPartWayAndRepeatsForever) {
    tk::BasicAnimation spin;
    spin.keyPath = tk::keys::rotationZ;
    spin.from = 0.0;
    spin.to = 2 * kPi;
    spin.duration = 0.9;
    spin.repeatCount = tk::BasicAnimation::forever;
    spin.removedOnCompletion = false;
    // 0.225 of a 0.9 s turn is a quarter, so the first reading below is pi / 2 with no clock step.
    spin.beginTime = platform.mediaTime() - 0.225; // a quarter turn ago
    layer->addAnimation(spin, "blSpin");

    EXPECT_NEAR(rotationAt(*layer), kPi / 2, 1e-9);
    // 0.225 + 0.45 = 0.675 s, which is three quarters of the turn.
    platform.advance(0.45);
    EXPECT_NEAR(rotationAt(*layer), 3 * kPi / 2, 1e-9);
    // A hundred whole turns return to the same angle. The tolerance is wider here because rounding
    // grows with the elapsed time.
    platform.advance(0.9 * 100);
    EXPECT_NEAR(rotationAt(*layer), 3 * kPi / 2, 1e-6) << "still running a hundred turns later";
    EXPECT_NE(layer->animationForKey("blSpin"), nullptr);
    EXPECT_EQ(layer->rotation(), 0) << "the model value is untouched";
}

TEST_F(LayerAnimation, CompletionRemovesOrHoldsAndReportsOnce) {
    std::vector<bool> reports;
    tk::BasicAnimation fade;
    fade.keyPath = tk::keys::opacity;
    fade.from = 0.0;
    fade.to = 1.0;
    fade.duration = 0.2;
    fade.timing = {0.4f, 0, 0.2f, 1};
    fade.completion = [&](bool finished) {
        reports.push_back(finished);
    };
    // The model value differs from both ends of the fade, so each reading below shows whether it
    // came from the animation or from the model.
    layer->setOpacity(0.5);
    layer->addAnimation(fade, "fade");

    EXPECT_EQ(layer->presentationDouble(tk::keys::opacity), 0.0) << "starts at from";
    platform.advance(0.1);
    // The fade runs from 0 to 1, so its value at half the duration is the curve's own output
    // there.
    EXPECT_NEAR(layer->presentationDouble(tk::keys::opacity), fade.timing.evaluate(0.5), 1e-9);
    EXPECT_TRUE(reports.empty());
    // The two steps add up to the full 0.2 s. That completes the fade, reports true once and
    // removes it.
    platform.advance(0.1);
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_EQ(layer->animationForKey("fade"), nullptr);
    EXPECT_EQ(layer->presentationDouble(tk::keys::opacity), 0.5) << "back to the model value";

    // Kept after completion: the end value holds until removed.
    fade.removedOnCompletion = false;
    // The report count has been checked by now, so the second run goes without a callback.
    fade.completion = nullptr;
    layer->addAnimation(fade, "fade");
    // Far past the 0.2 s duration, yet the layer still shows the end value and not the model's
    // 0.5.
    platform.advance(5);
    EXPECT_EQ(layer->presentationDouble(tk::keys::opacity), 1.0);
    layer->removeAnimation("fade");
    EXPECT_EQ(layer->presentationDouble(tk::keys::opacity), 0.5);
}

TEST_F(LayerAnimation, ReplacingAnAnimationReportsTheOldOneUnfinished) {
    std::vector<std::string> reports;
    tk::BasicAnimation a;
    a.keyPath = tk::keys::backgroundColor;
    a.from = tk::Color::black();
    a.to = tk::Color::white();
    a.duration = 1;
    a.completion = [&](bool finished) {
        reports.push_back(finished ? "a done" : "a cut");
    };
    layer->addAnimation(a, "bg");
    platform.advance(0.5);
    auto halfway = layer->presentationColor(tk::keys::backgroundColor);
    ASSERT_TRUE(halfway);
    EXPECT_NEAR(halfway->red, 0.5, 1e-9);

    // The copy keeps the key path and the duration of 1 s. Only the colours and the callback
    // change.
    tk::BasicAnimation b = a;
    // Starting from the colour on show at the moment of replacement avoids a jump.
    b.from = *halfway;
    b.to = tk::Color::black();
    b.completion = [&](bool finished) {
        reports.push_back(finished ? "b done" : "b cut");
    };
    layer->addAnimation(b, "bg");
    // The first animation would have ended 0.5 s from here and the second ends after 1 s. Stepping
    // past both shows that the first one's end neither reports again nor cuts the second short.
    platform.advance(2);
    EXPECT_EQ(reports, (std::vector<std::string>{"a cut", "b done"}))
        << "the replaced animation's timer must not end the new one";
}

TEST_F(LayerAnimation, ColourValuesInterpolateAndAMissingColourIsNoValue) {
    // With no model colour, a colour read later can only come from the animation.
    layer->setBackgroundColor(std::nullopt);
    EXPECT_FALSE(layer->presentationColor(tk::keys::backgroundColor));
    tk::BasicAnimation a;
    a.keyPath = tk::keys::backgroundColor;
    a.from = tk::Color{1, 0, 0, 1};
    a.to = tk::Color{0, 0, 1, 0};
    a.duration = 1;
    a.beginTime = platform.mediaTime() + 1; // not started yet
    layer->addAnimation(a, tk::keys::backgroundColor);
    EXPECT_FALSE(layer->presentationColor(tk::keys::backgroundColor)) << "before the begin time";
    // The animation begins 1 s from now, so this step lands a quarter of the way through. Red
    // falls from 1 to 0.75, blue rises from 0 to 0.25, and alpha falls with red.
    platform.advance(1.25);
    tk::Color c = *layer->presentationColor(tk::keys::backgroundColor);
    EXPECT_NEAR(c.red, 0.75, 1e-9);
    EXPECT_NEAR(c.green, 0, 1e-9);
    EXPECT_NEAR(c.blue, 0.25, 1e-9);
    EXPECT_NEAR(c.alpha, 0.75, 1e-9);
}

TEST_F(LayerAnimation, StandaloneLayersAnimateImplicitlyUnlessActionsAreDisabled) {
    auto parent = tk::Layer::make();
    auto child = tk::ShapeLayer::make();
    child->setStrokeColor(tk::Color::black()); // not in a tree yet: no action
    EXPECT_TRUE(child->animationKeys().empty());
    parent->addSublayer(child);

    child->setStrokeColor(tk::Color::white());
    ASSERT_NE(child->animationForKey(tk::keys::strokeColor), nullptr);
    // The implicit animation starts from the old colour, so nothing changes on screen until the
    // clock moves.
    EXPECT_EQ(child->presentationColor(tk::keys::strokeColor), tk::Color::black());
    platform.advance(0.25);
    EXPECT_EQ(child->presentationColor(tk::keys::strokeColor), tk::Color::white());

    {
        // Actions stay disabled for as long as this object lives, so the braces set which changes
        // go without animation.
        tk::Transaction noActions;
        child->setStrokeColor(tk::Color{1, 0, 0, 1});
        child->setPosition({5, 5});
    }
    // This also shows that the earlier stroke animation was removed when it finished.
    EXPECT_TRUE(child->animationKeys().empty());
    EXPECT_EQ(child->presentationColor(tk::keys::strokeColor), (tk::Color{1, 0, 0, 1}));

    // A view's backing layer never animates on its own.
    auto view = std::make_shared<tk::View>();
    view->setWantsLayer(true);
    view->layer()->setBackgroundColor(tk::Color::white());
    EXPECT_TRUE(view->layer()->animationKeys().empty());
}

TEST(LayerGeometry, ContentsAreFlippedFollowsTheViewAndGeometryFlips) {
    auto flippedView = std::make_shared<tk::FlippedView>();
    flippedView->setWantsLayer(true);
    auto plainView = std::make_shared<tk::View>();
    plainView->setWantsLayer(true);
    auto inFlipped = tk::ShapeLayer::make();
    auto inPlain = tk::ShapeLayer::make();
    flippedView->layer()->addSublayer(inFlipped);
    plainView->layer()->addSublayer(inPlain);
    EXPECT_TRUE(flippedView->layer()->contentsAreFlipped());
    EXPECT_TRUE(inFlipped->contentsAreFlipped());
    EXPECT_FALSE(inPlain->contentsAreFlipped());
    // In a plain view the layer starts unflipped, and its own geometry flip alone turns the answer
    // round.
    inPlain->setGeometryFlipped(true);
    EXPECT_TRUE(inPlain->contentsAreFlipped());
}
