/*
 * Takes a refresh button through panel rebuilds on a test clock and checks that its spin outlives
 * the button. The controller keeps a session under the button's key, and a rebuilt button takes
 * its animation from the session's start and stop times. A busy rebuild opens the session, the
 * first idle one fixes its stop time, and an idle one after the settle has run out removes it. The
 * tests advance the clock between rebuilds and compare the angle on screen, with one revolution
 * taking 0.9 s. The last two tests cover a change of the glyph's geometry and the click that
 * reports an account.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BLStatusBarControllerProbe.h"
#include "WidgetTestSupport.h"
#include "controller/BLStatusBarController.h"
#include "model/BLPalette.h"
#include "model/BLSpin.h"
#include "views/BLPillButton.h"
#include "views/BLRefreshGlyph.h"

namespace {

// At namespace scope because the controller's callback is a plain function, which has no object to
// write to.
std::vector<std::string> refreshedAccounts;
void recordAccountRefresh(const char* id) {
    refreshedAccounts.emplace_back(id);
}

class BLSpinTracking : public widgets_test::PlatformTest {
protected:
    // The list outlives a single test, so it is emptied before the next one starts.
    BLSpinTracking() { refreshedAccounts.clear(); }

    // One rebuild of a panel holding one refresh button with the given key.
    double rebuild(const std::string& key, bool busy) {
        // Becomes the settle time still to run: 0 while the button is busy or when there is
        // nothing to settle.
        double remaining = 0;
        controller->collectSpinSessions([&] {
            if (button)
                button->removeFromSuperview();
            // A new button with a new glyph layer, so the animation of the old one is gone and the
            // phase can only come from the controller.
            button = BLPillButton::refreshButtonWithGlyphSize(
                15, BLDarkPalette(), controller, &BLStatusBarController::refreshClicked);
            show(button, {10, 10, 28, 28});
            remaining = controller->trackSpinOfRefresh(*button, key, busy);
        });
        return remaining;
    }
    // Null when the glyph does not spin or settle. Fetch it again after a rebuild, as it belongs
    // to the current button's layer.
    const tk::BasicAnimation* rotation() const {
        return button->glyphLayer()->animationForKey(BLSpinAnimationKey);
    }
    // The value as animated at the current clock time, not the one set on the layer.
    double angleOnScreen() const {
        return button->glyphLayer()->presentationDouble(tk::keys::rotationZ);
    }

    std::shared_ptr<BLStatusBarController> controller = BLStatusBarController::initWithRefresh(
        nullptr, nullptr, nullptr, nullptr, nullptr, recordAccountRefresh);
    std::shared_ptr<BLPillButton> button;
};

TEST_F(BLSpinTracking, BusyAcrossRebuildsKeepsOneSessionAndItsPhase) {
    const double start = platform.mediaTime();
    EXPECT_EQ(rebuild("header", true), 0);
    ASSERT_NE(rotation(), nullptr);
    EXPECT_EQ(rotation()->repeatCount, tk::BasicAnimation::forever);
    EXPECT_FALSE(rotation()->removedOnCompletion);
    EXPECT_DOUBLE_EQ(rotation()->duration, 0.9);
    EXPECT_TRUE(button->isSpinning());

    platform.advance(0.3);
    const double before = angleOnScreen();
    // A third of a revolution, about 2.09. The sign depends on whether the glyph is flipped, hence
    // the absolute value.
    EXPECT_NEAR(std::abs(before), 2 * M_PI * 0.3 / 0.9, 1e-9);
    rebuild("header", true);
    ASSERT_EQ(inspect(controller).spinSessions().size(), 1u);
    EXPECT_EQ(inspect(controller).spinSessions().at("header")->startedAt, start);
    // The animation begins at the session's start and not at the time of the rebuild; this is what
    // gives the new layer the old phase.
    EXPECT_DOUBLE_EQ(*rotation()->beginTime, start);
    EXPECT_NEAR(angleOnScreen(), before, 1e-9); // the new button continues the turn
    // A busy refresh button is disabled, yet its spinning glyph keeps its full colour.
    button->setEnabled(false);
    EXPECT_EQ(button->glyphLayer()->presentationColor(tk::keys::strokeColor),
              BLDarkPalette().textSecondary);
}

TEST_F(BLSpinTracking, FinishedRefreshSettlesToUprightThenForgetsTheSession) {
    const double start = platform.mediaTime();
    rebuild("acct-1", true);
    platform.advance(0.3);
    const double stop = platform.mediaTime();

    // Phase 0.3: 0.15 s to upright at spin speed, so a settle of 0.3 s.
    EXPECT_NEAR(rebuild("acct-1", false), 0.3, 1e-9);
    ASSERT_NE(rotation(), nullptr);
    EXPECT_FALSE(button->isSpinning());
    EXPECT_EQ(button->spinStoppedAt(), stop);
    const double turn = button->glyphFlipped() ? 2 * M_PI : -2 * M_PI;
    EXPECT_NEAR(std::get<double>(rotation()->from), turn * 0.3 / 0.9, 1e-9);
    // 0.3 s of spin and 0.15 s more make 0.45 s, half of the 0.9 s revolution. Half a turn is
    // enough because the glyph looks the same after it.
    EXPECT_NEAR(std::get<double>(rotation()->to), turn * 0.5, 1e-9); // a half turn: upright
    // The rest of the turn takes 0.15 s at spin speed but is given 0.3 s. Its mean speed is thus
    // half the spin speed, and the easing has to start at twice the mean to avoid a visible jerk.
    EXPECT_NEAR(rotation()->duration, 0.3, 1e-9);
    EXPECT_EQ(rotation()->timing, BLDecelerateEasing());

    EXPECT_DOUBLE_EQ(*rotation()->beginTime, stop);
    // It leaves the spin at spin speed: just after the stop the angle still grows at 2π/0.9.
    platform.advance(0.001);
    EXPECT_NEAR(std::abs(angleOnScreen()) - 2 * M_PI * 0.3 / 0.9, 2 * M_PI / 0.9 * 0.001, 1e-4);

    // Now 0.1 s after the stop, which leaves 0.2 s of the settle.
    platform.advance(0.099);
    const double settlingAngle = angleOnScreen();
    EXPECT_NEAR(rebuild("acct-1", false), 0.2, 1e-9);  // the stop time stays fixed
    EXPECT_NEAR(angleOnScreen(), settlingAngle, 1e-9); // and the new button settles on
    EXPECT_EQ(inspect(controller).spinSessions().at("acct-1")->startedAt, start);
    EXPECT_EQ(inspect(controller).spinSessions().at("acct-1")->stoppedAt, stop);

    // 0.35 s after the stop, past the 0.3 s settle, so this rebuild drops the session and leaves
    // the button at rest.
    platform.advance(0.25);
    EXPECT_EQ(rebuild("acct-1", false), 0);
    EXPECT_TRUE(inspect(controller).spinSessions().empty());
    EXPECT_EQ(rotation(), nullptr);
    EXPECT_EQ(button->spinStoppedAt(), 0);
}

TEST_F(BLSpinTracking, BusyAgainWhileSettlingResumesWithTheFirstStart) {
    const double start = platform.mediaTime();
    rebuild("acct-1", true);
    platform.advance(0.3);
    rebuild("acct-1", false);
    platform.advance(0.1);
    // The spin resumes at the phase it would have had without the stop, 0.4 s after the first
    // start. A stop time of 0 marks the session as spinning.
    EXPECT_EQ(rebuild("acct-1", true), 0);
    EXPECT_TRUE(button->isSpinning());
    EXPECT_EQ(button->spinStartedAt(), start);
    EXPECT_EQ(inspect(controller).spinSessions().at("acct-1")->stoppedAt, 0);
    EXPECT_DOUBLE_EQ(*rotation()->beginTime, start);
}

TEST_F(BLSpinTracking, EmptyKeySpinsButRestartsEveryRebuild) {
    rebuild("", true);
    platform.advance(0.3);
    rebuild("", true);
    EXPECT_TRUE(inspect(controller).spinSessions().empty());
    // Without a key there is no session to take a start from, so the spin begins at the time of
    // this rebuild.
    EXPECT_EQ(button->spinStartedAt(), platform.mediaTime());
    EXPECT_EQ(rebuild("", false), 0); // nothing to settle: the button rests
    EXPECT_EQ(rotation(), nullptr);
}

TEST_F(BLSpinTracking, ChangedGeometryRebuildsPathAndReversesRotation) {
    rebuild("header", true);
    const bool flipped = button->glyphFlipped();
    const double to = std::get<double>(rotation()->to);
    button->glyphLayer()->setGeometryFlipped(!button->glyphLayer()->isGeometryFlipped());
    // The layout call is what makes the button take up the layer's new geometry, with a new path
    // and a new animation.
    button->layoutGlyph();
    EXPECT_NE(button->glyphFlipped(), flipped);
    EXPECT_EQ(*button->glyphLayer()->path(), BLCreateRefreshGlyphPath(button->glyphFlipped(), 15));
    ASSERT_NE(rotation(), nullptr);
    // With the y axis reversed, the same sign would turn the glyph the other way on screen.
    EXPECT_DOUBLE_EQ(std::get<double>(rotation()->to), -to);
}

TEST_F(BLSpinTracking, AccountRefreshClickReportsOnlyANonEmptyIdentifier) {
    auto accountButton = BLPillButton::refreshButtonWithGlyphSize(
        12, BLDarkPalette(), controller, &BLStatusBarController::accountRefreshClicked);
    show(accountButton, {50, 50, 18, 18});
    const tk::Point centre = onScreen(*accountButton, {9, 9});

    // Three clicks: with no identifier set, with an empty one, and with a real one. Only the last
    // may reach the callback.
    platform.click(centre);
    accountButton->setAccountIdentifier("");
    platform.click(centre);
    accountButton->setAccountIdentifier("acct-7");
    platform.click(centre);
    EXPECT_EQ(refreshedAccounts, std::vector<std::string>{"acct-7"});
    EXPECT_TRUE(inspect(controller).spinSessions().empty()); // the spin waits for a busy document
}

} // namespace
