/*
 * Checks the small views by painting them into bitmaps or reading their layers, and the account
 * card by driving pointer and clock in a window. The painting tests call drawRect directly, so
 * they see just what the view itself draws. The card tests share a fixture that adds a card with
 * its refresh button to the window. They set the card's flags by hand; the button follows when
 * syncRefreshVisibility runs, when the pointer crosses the card's edge or when a hold runs out.
 */
#include "views/BLBasicViews.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Layer.h"
#include "WidgetTestSupport.h"
#include "model/BLPalette.h"
#include "views/BLAccountCardView.h"
#include "views/BLPillButton.h"

namespace {

using widgets_test::colorNear;

const tk::Color kRed = BLHex(0xFF0000);
const tk::Color kTrack = BLHex(0x202020);
const tk::Color kFill = BLHex(0x00FF00);

// Paints one view alone into a bitmap of its own size at scale 1.
tk::Image paintAlone(tk::View& view) {
    const tk::Rect b = view.bounds();
    // The casts cut off fractions, so a view should have whole-number sizes here or its last
    // partial row or column is lost.
    tk::Image image = tk::Image::bitmap(static_cast<int>(b.width()), static_cast<int>(b.height()));
    image.paint([&](tk::Canvas& canvas) { view.drawRect(canvas, b); });
    return image;
}

// Counts only pixels more than half covered, so faint anti-aliased edges do not make an empty
// drawing look drawn.
int opaquePixels(const tk::Image& image) {
    int count = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x)
            count += image.pixel(x, y).alpha > 0.5;
    }
    return count;
}

class BLBasicViews : public widgets_test::PlatformTest {};

TEST_F(BLBasicViews, TearLineNeedsEightPointsAndStartsWithHalfADash) {
    BLTearMarkView narrow({0, 0, 7, 4});
    narrow.setDashColor(kRed);
    EXPECT_EQ(opaquePixels(paintAlone(narrow)), 0);

    BLTearMarkView wide({0, 0, 8, 4});
    wide.setDashColor(kRed);
    const tk::Image drawn = paintAlone(wide);
    EXPECT_GT(opaquePixels(drawn), 0);

    // At 40 points this view is wide enough for a line, so the missing colour alone keeps it
    // blank.
    BLTearMarkView uncoloured({0, 0, 40, 4});
    EXPECT_EQ(opaquePixels(paintAlone(uncoloured)), 0);

    // Phase 1.5 into "3 on, 3.5 off": 1.5 points of dash, a gap, then a whole 3-point dash.
    // The line sits on row 2 (y = 2.5); round caps reach half a point past each dash end.
    BLTearMarkView line({0, 0, 40, 4});
    line.setDashColor(kRed);
    const tk::Image row = paintAlone(line);
    // The first dash covers x 0 to 1.5 and the next one 5 to 8. With the caps, the gap runs from 2
    // to 4.5, so pixel 3 is empty and pixel 6 is full.
    EXPECT_GT(row.pixel(0, 2).alpha, 0.9);
    EXPECT_LT(row.pixel(3, 2).alpha, 0.1);
    EXPECT_GT(row.pixel(6, 2).alpha, 0.9);
    EXPECT_LT(row.pixel(0, 0).alpha, 0.1);
    EXPECT_LT(row.pixel(0, 3).alpha + row.pixel(0, 1).alpha, 0.1);

    // The line never takes the pointer: events go to whatever lies beneath.
    EXPECT_EQ(line.hitTest({5, 2}), nullptr);
}

TEST_F(BLBasicViews, ProgressFillWidths) {
    struct Case {
        double width;
        double height;
        double progress;
        double fill;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Progress is limited to 0 to 1, with NaN treated as 0. A fill above zero is at least as wide
    // as the bar is high, but never wider than the bar: 0.01 of 88 is 0.88 and becomes 4, while
    // the 3 × 10 bar stops at 3 rather than 10.
    const Case cases[] = {
        {88, 4, 0, 0},    {88, 4, -0.5, 0}, {88, 4, nan, 0},  {88, 4, 0.01, 4},
        {88, 4, 0.5, 44}, {88, 4, 1.5, 88}, {3, 10, 0.01, 3}, {88, 4, 1, 88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.progress);
        BLProgressBar bar({0, 0, c.width, c.height});
        bar.setProgress(c.progress);
        EXPECT_DOUBLE_EQ(bar.fillWidth(), c.fill);
    }
}

TEST_F(BLBasicViews, SmallProgressDrawsACircleOnTheTrack) {
    BLProgressBar bar({0, 0, 88, 4});
    bar.setTrackColor(kTrack);
    bar.setFillColor(kFill);
    bar.setProgress(0.01);
    const tk::Image image = paintAlone(bar);
    // The wide tolerance allows for anti-aliasing on so small a circle.
    EXPECT_TRUE(colorNear(image.pixel(2, 2), kFill, 40)); // inside the 4-wide circle
    EXPECT_TRUE(colorNear(image.pixel(5, 2), kTrack));    // just past it: the track
    EXPECT_TRUE(colorNear(image.pixel(44, 1), kTrack));
    EXPECT_LT(image.pixel(0, 0).alpha, 0.6); // rounded ends

    // At zero the minimum width does not apply, so the pixel that showed the fill a moment ago
    // shows the track.
    bar.setProgress(0);
    EXPECT_TRUE(colorNear(paintAlone(bar).pixel(2, 2), kTrack));
}

TEST_F(BLBasicViews, FillViewStylesItsLayer) {
    auto box = std::make_shared<BLFillView>(tk::Rect{0, 0, 40, 20});
    EXPECT_FALSE(box->autoresizes());
    EXPECT_EQ(box->layer()->cornerRadius(), 0);
    EXPECT_FALSE(box->layer()->backgroundColor().has_value());
    box->setFillColor(kFill);
    box->setCornerRadius(6);
    box->setBorderColor(kRed);
    EXPECT_EQ(box->layer()->backgroundColor(), kFill);
    EXPECT_EQ(box->layer()->cornerRadius(), 6);
    EXPECT_TRUE(box->layer()->masksToBounds());
    // The border width follows the colour: setting one gives 1, and clearing it gives 0 again.
    EXPECT_EQ(box->layer()->borderWidth(), 1);
    box->setBorderColor(std::nullopt);
    EXPECT_EQ(box->layer()->borderWidth(), 0);
}

class BLAccountCard : public widgets_test::PlatformTest {
protected:
    BLAccountCard() {
        card = std::make_shared<BLAccountCardView>();
        // The action is empty because the tests look at the button's state and never at what it
        // triggers.
        card->refreshButton = BLPillButton::refreshButtonWithGlyphSize(
            12, BLDarkPalette(), std::make_shared<int>(), [](tk::Control&) {});
        card->refreshButton->setFrame({170, 8, 18, 18});
        card->addSubview(card->refreshButton);
        show(card, {10, 10, 200, 80});
    }
    bool buttonVisible() const { return !card->refreshButton->isHidden(); }

    std::shared_ptr<BLAccountCardView> card;
};

TEST_F(BLAccountCard, BusyShowsTheButtonDisabledThenHoldsItWhileSettling) {
    card->refreshable = true;
    card->accountBusy = true;
    card->syncRefreshVisibility();
    EXPECT_TRUE(buttonVisible());
    EXPECT_FALSE(card->refreshButton->isEnabled());

    // Without the hold, the next sync would hide the button, since the card is neither busy nor
    // hovered. The hold must therefore be set before syncing.
    card->accountBusy = false;
    card->holdRefreshFor(0.3);
    card->syncRefreshVisibility();
    EXPECT_TRUE(buttonVisible());
    EXPECT_TRUE(card->refreshButton->isEnabled());
    platform.advance(0.29);
    EXPECT_TRUE(buttonVisible());
    // The clock now stands at 0.31 s, past the 0.3 s hold. The expiry hides the button by itself;
    // the test does not sync again.
    platform.advance(0.02);
    EXPECT_FALSE(buttonVisible());

    card->holdRefreshFor(0); // nothing to hold
    EXPECT_FALSE(card->refreshHeld);
    // A card that cannot be refreshed hides the button even while hovered.
    card->refreshable = false;
    card->hovering = true;
    card->syncRefreshVisibility();
    EXPECT_FALSE(buttonVisible());
}

TEST_F(BLAccountCard, HoldOnAReleasedCardExpiresHarmlessly) {
    card->refreshable = true;
    card->holdRefreshFor(0.2);
    // The superview and the fixture both own the card, so both must let go before the hold runs
    // out. After this, buttonVisible() must not be called, as it reads through card.
    card->removeFromSuperview();
    card.reset();
    platform.advance(0.3); // the expiry finds no card
}

TEST_F(BLAccountCard, HoverSurvivesMovingOntoTheRefreshButton) {
    card->refreshable = true;
    card->syncRefreshVisibility();
    EXPECT_FALSE(buttonVisible());
    platform.moveMouse(onScreen(*card, {20, 40}));
    EXPECT_TRUE(card->hovering);
    EXPECT_TRUE(buttonVisible());
    // (179, 17) is the centre of the button's frame, 170 to 188 by 8 to 26. Card and button must
    // both count as hovered, or the button would vanish under the pointer.
    platform.moveMouse(onScreen(*card, {179, 17})); // onto the button, still inside the card
    EXPECT_TRUE(card->hovering);
    EXPECT_TRUE(card->refreshButton->isHovering());
    platform.moveMouse(onScreen(*card, {20, 120})); // out of the card
    EXPECT_FALSE(card->hovering);
    EXPECT_FALSE(buttonVisible());
}

TEST_F(BLAccountCard, CardBuiltUnderTheRestingPointerStartsHovered) {
    card->removeFromSuperview();
    // Content (30, 30) is (20, 20) in the card once it is back at its old frame.
    platform.moveMouse(
        window->convertPointToScreen(content->convertPointToView({30, 30}, nullptr)));
    // Set before the card is added, because adding it is what finds the pointer and shows the
    // button; nothing syncs afterwards.
    card->refreshable = true;
    content->addSubview(card);
    EXPECT_TRUE(card->hovering);
    EXPECT_TRUE(buttonVisible());
}

TEST_F(BLAccountCard, ClickTogglesOnlyWhenReleasedInside) {
    int toggles = 0;
    card->onToggle = [&] {
        ++toggles;
    };
    // x = 50 is well clear of the button at 170, so the click reaches the card itself.
    platform.click(onScreen(*card, {50, 40}));
    EXPECT_EQ(toggles, 1);
    platform.mouseDown(onScreen(*card, {50, 40}));
    // y = 120 is below the 80-point card, so the press began inside but its release does not count
    // as a click.
    platform.mouseDragged(onScreen(*card, {50, 120}));
    platform.mouseUp(onScreen(*card, {50, 120}));
    EXPECT_EQ(toggles, 1);
}

} // namespace
