/*
 * Checks the strip of provider chips: its layout, its scrolling and fades, and the highlight that
 * slides to a clicked chip. A document passed to update() supplies the filters and the selected
 * id, and the tests then look up the resulting views in the panel. A strip that fits sits directly
 * in the panel's root, while a wider one is wrapped in a scroll view with a fade mask. A click
 * changes the selection at once, but the callback is held back until the slide is over, so tests
 * advance the clock to see it.
 */
#include <cmath>

#include "BLPanelFixture.h"
#include "Font.h"
#include "views/BLBasicViews.h"
#include "views/BLFilterScrollView.h"
#include "views/BLPillButton.h"

namespace {

class BLProviderSwitcher : public BLPanelTest {
protected:
    // Each label doubles as the id, so chip() can find a chip by its label.
    static BLDocument filters(const std::vector<std::string>& labels) {
        BLDocument list = BLDocument::array();
        for (const std::string& label : labels)
            list.push_back({{"id", label}, {"label", label}});
        return list;
    }
    // Must measure with the same font as the chips. The text width is rounded up before the
    // padding is added: 30.2 becomes 31 + 16 = 47.
    static double chipWidth(const std::string& label) {
        return std::ceil(
                   tk::measureText(label, tk::Font::system(11, tk::FontWeight::Medium)).width) +
               16;
    }
    static std::vector<std::string> manyLabels() {
        return {"All",         "Codex", "Claude Code", "Grok", "Cursor",
                "Antigravity", "Devin", "Droid",       "Amp"};
    }
    // Returns the first chip with this id, or null. Pill buttons that are not chips have no
    // identifier and so never match.
    BLPillButton* chip(const std::string& id) {
        for (BLPillButton* button : findAll<BLPillButton>(root()))
            if (button->providerIdentifier() == id)
                return button;
        return nullptr;
    }
};

} // namespace

TEST_F(BLProviderSwitcher, SingleFilterShowsNoSwitcher) {
    update({{"providerFilters", filters({"All"})}});
    open();
    EXPECT_EQ(inspect(controller).providerIndicator(), nullptr);
    // The panel may hold other pill buttons, so the test looks for identifiers rather than for an
    // absence of buttons.
    for (BLPillButton* button : findAll<BLPillButton>(root()))
        EXPECT_FALSE(button->providerIdentifier().has_value());
}

TEST_F(BLProviderSwitcher, NarrowStripNeedsNoScrollView) {
    const std::vector<std::string> labels = {"All", "Codex", "Claude Code"};
    update({{"providerFilters", filters(labels)}, {"selectedProvider", "Codex"}});
    open();
    EXPECT_TRUE(findAll<BLFilterScrollView>(root()).empty());
    EXPECT_EQ(inspect(controller).providerScroll(), nullptr);
    // Chips from x = 2, each its text width + 16; the highlight behind the selected one.
    double x = 2;
    for (const std::string& label : labels) {
        SCOPED_TRACE(label);
        BLPillButton* button = chip(label);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->frame(), (tk::Rect{x, 2, chipWidth(label), 24}));
        // Chip, strip, root: no scroll view or clip view in between.
        EXPECT_EQ(button->superview()->superview(), &root());
        x += chipWidth(label);
    }
    // After the loop x is the right end of the last chip, and 2 more points close the strip. Chips
    // 40, 50 and 80 wide would start at 2, 42 and 92 and give a strip of 174.
    EXPECT_DOUBLE_EQ(chip("All")->superview()->frame().width(), x + 2);
    EXPECT_EQ(frameInPanel(*chip("All")->superview()).origin, (tk::Point{20, 20}));
    EXPECT_EQ(inspect(controller).providerIndicator()->frame(), chip("Codex")->frame());
    EXPECT_EQ(chip("Codex")->fgColor(), BLLightPalette().textPrimary);
    EXPECT_EQ(chip("All")->fgColor(), BLLightPalette().textSecondary);
}

TEST_F(BLProviderSwitcher, WideStripOpensScrolledToTheHighlight) {
    const std::vector<std::string> labels = manyLabels();
    // The 2 points of padding at both ends of the strip.
    double width = 4;
    for (const std::string& label : labels)
        width += chipWidth(label);
    ASSERT_GT(width, 344 + 60) << "the fixture needs a strip well beyond the room";

    struct Case {
        const char* selected;
        bool leftFaded;
        bool rightFaded;
    };
    // A side is faded when chips are hidden there. Droid is the last but one, so scrolling just
    // far enough to show it still leaves Amp hidden on the right, while Amp ends the strip.
    const Case cases[] = {{"All", false, true}, {"Droid", true, true}, {"Amp", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        update({{"providerFilters", filters(labels)}, {"selectedProvider", c.selected}});
        open();
        auto scrolls = findAll<BLFilterScrollView>(root());
        ASSERT_EQ(scrolls.size(), 1u);
        BLFilterScrollView& scroll = *scrolls[0];
        EXPECT_EQ(frameInPanel(scroll), (tk::Rect{20, 20, 344, 28}));
        // No scroller shows: the strip holds only its clip view.
        EXPECT_EQ(scroll.subviews().size(), 1u);
        const tk::Rect highlight = inspect(controller).providerIndicator()->frame();
        const tk::Rect visible = scroll.documentVisibleRect();
        // For Amp the highlight's right end plus 2 is the strip's full width, the furthest the
        // strip can scroll.
        if (c.leftFaded) {
            // Scrolled just enough to show the highlight and 2 more points.
            EXPECT_DOUBLE_EQ(visible.maxX(), std::min(highlight.maxX() + 2, width));
        } else {
            EXPECT_DOUBLE_EQ(visible.minX(), 0);
        }
        // The outer two of the four mask colours stand for the strip's ends; an alpha below 1
        // means that end fades out.
        const auto& colors = scroll.fadeMask()->colors();
        ASSERT_EQ(colors.size(), 4u);
        EXPECT_EQ(colors[0].alpha < 1, c.leftFaded);
        EXPECT_EQ(colors[3].alpha < 1, c.rightFaded);
        EXPECT_EQ(inspect(controller).providerScroll().get(), &scroll);
        // An open panel keeps its scroll offset through an update, so each case has to start from
        // a closed one.
        controller->closePanel();
    }
}

TEST_F(BLProviderSwitcher, StripScrollSurvivesUpdatesAndResetsOnReopen) {
    const BLDocument document = {{"providerFilters", filters(manyLabels())},
                                 {"selectedProvider", "All"}};
    update(document);
    open();
    auto* scroll = findAll<BLFilterScrollView>(root())[0];
    scroll->scrollToOffset({40, 0});
    // Even an unchanged document rebuilds the strip, so the view is looked up again and the offset
    // must have been carried over to the new one.
    update(document);
    auto* rebuilt = findAll<BLFilterScrollView>(root())[0];
    EXPECT_NE(rebuilt, scroll);
    EXPECT_DOUBLE_EQ(rebuilt->documentVisibleRect().minX(), 40);
    // Scrolled by 40 points, the left end is fully transparent.
    EXPECT_DOUBLE_EQ(rebuilt->fadeMask()->colors()[0].alpha, 0);

    controller->closePanel();
    // A fresh opening forgets the 40 points and scrolls to the selection again, which is the first
    // chip.
    open();
    EXPECT_DOUBLE_EQ(findAll<BLFilterScrollView>(root())[0]->documentVisibleRect().minX(), 0);
}

// A negative horizontal wheel delta moves the view towards the later chips. The fades must follow
// the wheel too, not just the position set on opening.
TEST_F(BLProviderSwitcher, WheelScrollsTheStripAndMovesTheFades) {
    update({{"providerFilters", filters(manyLabels())}, {"selectedProvider", "All"}});
    open();
    auto* scroll = findAll<BLFilterScrollView>(root())[0];
    const tk::Point centre = screenCentre(*scroll);
    platform.scroll(centre, -30, 0);
    EXPECT_GT(scroll->documentVisibleRect().minX(), 0);
    EXPECT_LT(scroll->fadeMask()->colors()[0].alpha, 1);
}

// The selection, the text colours and the pending report change within the click, before any time
// passes. The highlight is still under way at 0.09 seconds; by 0.2 it has arrived and the report
// is out.
TEST_F(BLProviderSwitcher, ClickSelectsAtOnceAndReportsOnceAfterTheSlide) {
    update({{"providerFilters", filters({"All", "Codex", "Grok"})}, {"selectedProvider", "All"}});
    open();
    platform.click(screenCentre(*chip("Codex")));
    EXPECT_EQ(BLStringIn(inspect(controller).state(), "selectedProvider", ""), "Codex");
    EXPECT_EQ(inspect(controller).pendingProviderSelection(), "Codex");
    EXPECT_EQ(chip("Codex")->fgColor(), BLLightPalette().textPrimary);
    EXPECT_EQ(chip("All")->fgColor(), BLLightPalette().textSecondary);

    // The highlight slides from the first chip; halfway through it is between the two.
    const tk::Rect from = chip("All")->frame();
    const tk::Rect to = chip("Codex")->frame();
    EXPECT_EQ(inspect(controller).providerIndicator()->frame(), from);
    platform.advance(0.09);
    EXPECT_GT(inspect(controller).providerIndicator()->frame().minX(), from.minX());
    EXPECT_LT(inspect(controller).providerIndicator()->frame().minX(), to.minX());
    platform.advance(0.11);
    EXPECT_EQ(inspect(controller).providerIndicator()->frame(), to);
    EXPECT_EQ(calls(), (std::vector<std::string>{"onShow", "onSelectProvider Codex"}));

    // Grok is clicked 0.1 seconds after All, while All's report is still pending, and replaces it.
    // At the next check 0.2 seconds have passed since the click on All, yet nothing is reported;
    // Grok's report comes within 0.2 seconds of its own click.
    platform.click(screenCentre(*chip("All")));
    platform.advance(0.1);
    platform.click(screenCentre(*chip("Grok")));
    platform.advance(0.1);
    EXPECT_EQ(calls().size(), 2u); // the first click's report only
    platform.advance(0.1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"onShow", "onSelectProvider Codex",
                                                 "onSelectProvider Grok"}));
    EXPECT_EQ(inspect(controller).providerIndicator()->frame(), chip("Grok")->frame());
    EXPECT_TRUE(controller->isPanelVisible());

    // The selected chip does nothing.
    platform.click(screenCentre(*chip("Grok")));
    // Far longer than a slide takes, so a delayed report would have shown up by now.
    platform.advance(1);
    EXPECT_EQ(calls().size(), 3u);
}

// The click has left a report pending. Disposing must cancel it, or the callback would run for a
// controller that has been shut down.
TEST_F(BLProviderSwitcher, DisposeDropsAPendingReport) {
    update({{"providerFilters", filters({"All", "Codex"})}, {"selectedProvider", "All"}});
    open();
    platform.click(screenCentre(*chip("Codex")));
    controller->dispose();
    platform.advance(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"onShow"}));
}

// An unknown id falls back to the first chip. With two chips sharing the id Codex, the later one
// gets the highlight.
TEST_F(BLProviderSwitcher, UnknownSelectionHighlightsTheFirstAndDuplicatesTheLast) {
    update({{"providerFilters", filters({"All", "Codex"})}, {"selectedProvider", "Nope"}});
    open();
    EXPECT_EQ(inspect(controller).providerIndicator()->frame(), chip("All")->frame());
    BLDocument duplicate = filters({"All", "Codex"});
    duplicate.push_back({{"id", "Codex"}, {"label", "Codex again"}});
    update({{"providerFilters", duplicate}, {"selectedProvider", "Codex"}});
    const tk::Rect highlight = inspect(controller).providerIndicator()->frame();
    // The position is worked out from widths because chip() would return the first Codex. The
    // duplicate is the third chip, so it starts after the padding and the two chips before it.
    EXPECT_DOUBLE_EQ(highlight.minX(), 2 + chipWidth("All") + chipWidth("Codex"));
}
