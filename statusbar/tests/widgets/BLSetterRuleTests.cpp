// The toolkit's setter rule in the panel's own views and controls: an equal value changes
// nothing, a new one marks the view for display, and what was changed in place is what the next
// paint shows.
#include <functional>
#include <gtest/gtest.h>

#include "Layer.h"
#include "WidgetTestSupport.h"
#include "model/BLPalette.h"
#include "views/BLBasicViews.h"
#include "views/BLPillButton.h"

namespace {

using widgets_test::colorNear;

// Holds a setter call behind std::function, so that setters of different views and argument types
// fit in one table.
struct SetterCase {
    std::string name;
    std::function<std::shared_ptr<tk::View>()> make; // the view with the first value set
    std::function<void(tk::View&, bool changed)> set;
};

// V's setter, given first the value the view already has, then another one.
template <typename V, typename Arg>
SetterCase setterCase(std::string name, void (V::*setter)(Arg), std::decay_t<Arg> first,
                      std::decay_t<Arg> other) {
    // Arg is deduced from the setter alone, as std::decay_t<Arg> cannot be deduced. That is why
    // plain colours and std::nullopt can be passed where the setter takes something they convert
    // to. Both lambdas copy the setter and the values, because they run after this function has
    // returned.
    return {std::move(name),
            [=] {
                auto view = std::make_shared<V>();
                ((*view).*setter)(first);
                return view;
            },
            [=](tk::View& view, bool changed) {
                (static_cast<V&>(view).*setter)(changed ? other : first);
            }};
}

const tk::Color kRed = BLHex(0xFF0000);
const tk::Color kGreen = BLHex(0x00FF00);

class BLSetterRule : public widgets_test::PlatformTest {};

} // namespace

// A case has a fixed order: set and draw the view, repeat the value, then change it. The equal
// call must come before the change, since a marked view would no longer show whether the equal
// value had marked it.
TEST_F(BLSetterRule, EqualValuesLeaveTheViewAloneAndChangesMarkIt) {
    const tk::Font small = tk::Font::system(11);
    const tk::Font large = tk::Font::system(13);
    // The two flags run in opposite directions, hovering from false to true and pressed from true
    // to false, so both switching on and switching off count as changes. For the borders the new
    // value is no colour at all.
    const SetterCase cases[] = {
        setterCase("fill view: fill", &BLFillView::setFillColor, kRed, kGreen),
        setterCase("fill view: border", &BLFillView::setBorderColor, kRed, std::nullopt),
        setterCase("fill view: corner radius", &BLFillView::setCornerRadius, 4.0, 6.0),
        setterCase("tear line: dash", &BLTearMarkView::setDashColor, kRed, kGreen),
        setterCase("progress bar: progress", &BLProgressBar::setProgress, 0.25, 0.75),
        setterCase("progress bar: track", &BLProgressBar::setTrackColor, kRed, kGreen),
        setterCase("progress bar: fill", &BLProgressBar::setFillColor, kRed, kGreen),
        setterCase("pill: title", &BLPillButton::setTitle, std::string("Quit"),
                   std::string("Open app")),
        setterCase("pill: title font", &BLPillButton::setTitleFont, std::optional(small),
                   std::optional(large)),
        setterCase("pill: rest background", &BLPillButton::setRestBg, kRed, kGreen),
        setterCase("pill: hover background", &BLPillButton::setHoverBg, kRed, kGreen),
        setterCase("pill: pressed background", &BLPillButton::setPressedBg, kRed, kGreen),
        setterCase("pill: foreground", &BLPillButton::setFgColor, kRed, kGreen),
        setterCase("pill: hover foreground", &BLPillButton::setHoverFgColor, kRed, kGreen),
        setterCase("pill: border", &BLPillButton::setBorderColor, kRed, std::nullopt),
        setterCase("pill: corner radius", &BLPillButton::setCornerRadius, 4.0, 6.0),
        setterCase("pill: hovering", &BLPillButton::setHovering, false, true),
        setterCase("pill: pressed", &BLPillButton::setPressed, true, false),
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = c.make();
        show(view, {10, 10, 80, 20});
        (void)snapshot(); // drawn once: nothing is pending
        // An assertion, because with drawing still pending the two checks below would say nothing
        // about the setter. A failure here ends the whole test, not just this case.
        ASSERT_FALSE(view->needsDisplay());

        c.set(*view, false);
        EXPECT_FALSE(view->needsDisplay()) << "the same value asks for no drawing";
        c.set(*view, true);
        EXPECT_TRUE(view->needsDisplay()) << "a new value asks for drawing";
        // The next view is shown at the same place, so this one leaves the window first.
        view->removeFromSuperview();
    }
}

TEST_F(BLSetterRule, ChangedInPlaceTheNextPaintShowsTheNewLook) {
    // A bar 100 wide and 8 high at a quarter, and a plain pill at rest.
    auto bar = std::make_shared<BLProgressBar>();
    bar->setTrackColor(kRed);
    bar->setFillColor(kGreen);
    bar->setProgress(0.25);
    // The bar spans x 10 to 110 and y 10 to 18. At 0.25 the fill ends at x 35, so x 60 is still
    // track; at 0.75 it ends at x 85, so x 60 is fill and x 100 is track.
    show(bar, {10, 10, 100, 8});
    auto pill = BLPillButton::buttonWithTitle(std::string(), BLPillStylePlain, BLDarkPalette(),
                                              std::weak_ptr<void>(), nullptr);
    show(pill, {10, 40, 60, 20});
    tk::Image before = snapshot();
    EXPECT_TRUE(colorNear(before.pixel(10 + 50, 14), kRed)) << "track at the middle";
    // The centre of the pill stays clear, so the green found there later can only come from the
    // new rest background.
    EXPECT_TRUE(colorNear(before.pixel(10 + 30, 50), tk::Color::clear()));

    // A reference to the window's running count, so it follows later requests, while asked keeps a
    // copy of the count from before the change.
    const int& requests = static_cast<tk::testing::TestWindow&>(*window).displayRequests;
    int asked = requests;
    bar->setProgress(0.75);
    bar->setFillColor(BLHex(0x0000FF));
    EXPECT_GT(requests, asked) << "the bar asks the window to repaint";
    asked = requests;
    pill->setRestBg(kGreen);
    EXPECT_GT(requests, asked) << "the pill asks the window to repaint";

    // Neither view is shown again or replaced between the two snapshots, so the new pixels come
    // from repainting the same objects.
    tk::Image after = snapshot();
    EXPECT_TRUE(colorNear(after.pixel(10 + 50, 14), BLHex(0x0000FF))) << "fill past the middle";
    EXPECT_TRUE(colorNear(after.pixel(10 + 90, 14), kRed)) << "track after the fill";
    EXPECT_TRUE(colorNear(after.pixel(10 + 30, 50), kGreen)) << "the pill's new background";
}
