/*
 * Builds account cards through the controller from small account documents and checks their
 * geometry, texts, colours and refresh action. The fixture supplies the controller, the view
 * searches and the record of callbacks; the cards here are 380 points wide unless a test calls the
 * controller itself. Expected positions are written as plain numbers, so a changed margin, row
 * height or gap in the layout has to be carried into them.
 */
#include <cmath>

#include "BLPanelFixture.h"
#include "model/BLPalette.h"
#include "views/BLAccountCardView.h"
#include "views/BLBasicViews.h"
#include "views/BLPillButton.h"

namespace {

class BLAccountCards : public BLPanelTest {
protected:
    std::shared_ptr<BLAccountCardView> card(const BLDocument& account, bool remaining = false) {
        return controller->buildAccountCard(account, 380, palette, remaining);
    }
    // Passed to the builder and compared with afterwards, so colour checks name a role and not a
    // value.
    BLPalette palette = BLDarkPalette();
};

} // namespace

TEST_F(BLAccountCards, BuiltHeightsMatchTheEstimate) {
    struct Case {
        const char* name;
        BLDocument account;
        double height;
        bool emptyBox;
    };
    // The first height adds up as 44 for the header, three windows to 122, the summary from 128 to
    // 144, credits at 148 and 166 ending at 182, and the 12-point inset: 194. With resets alone
    // the summary starts right at 44, giving 44 + 16 + 12 = 72. The empty card keeps 32 points
    // between header and inset: 88.
    const Case cases[] = {
        {"three windows, a reset, two credits",
         {{"windows", BLWindows(3)}, {"resetAvailable", 1}, {"resetCredits", BLCredits(2)}},
         194,
         false},
        {"nothing at all", BLDocument::object(), 88, true},
        {"resets without windows or credits", {{"resetAvailable", 2}}, 72, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = card(c.account);
        EXPECT_DOUBLE_EQ(view->frame().height(), c.height);
        // The estimate and the built card are held to one number, so a layout change made in only
        // one of them fails here.
        EXPECT_DOUBLE_EQ(controller->heightForAccount(c.account), c.height);
        EXPECT_EQ(findLabel(*view, "No usage data yet") != nullptr, c.emptyBox);
        // Every child lies inside the card, above its 12-point bottom inset.
        for (const auto& child : view->subviews())
            EXPECT_LE(child->frame().maxY(), c.height - 12);
    }
}

TEST_F(BLAccountCards, RowsStackFromTheHeader) {
    auto view =
        card({{"windows", BLWindows(4)}, {"resetAvailable", 1}, {"resetCredits", BLCredits(5)}});
    // Header children start above 44 and are left out. The tops are not sorted, so the card must
    // also add its rows from top to bottom. Eight are expected from 4 windows and 5 credits: the
    // surplus window and credit get no row.
    std::vector<double> rowTops;
    for (const auto& child : view->subviews())
        if (child->frame().minY() >= 44)
            rowTops.push_back(child->frame().minY());
    // Three window rows (22 high, 6 apart), the summary 6 below, four credits 4 then 2 apart.
    EXPECT_EQ(rowTops, (std::vector<double>{44, 72, 100, 128, 148, 166, 184, 202}));
    EXPECT_DOUBLE_EQ(view->frame().height(), 230);
}

TEST_F(BLAccountCards, RemainingModeShowsWhatIsLeftInTheUsedColour) {
    auto view = card(
        {{"windows", {{{"usedPct", 95}, {"remainingPct", 5}, {"resetLabel", "in 2h"}}}}}, true);
    tk::Label* text = findLabel(*view, "5% left \u00b7 in 2h");
    ASSERT_NE(text, nullptr);
    // The colour follows the 95% used, not the 5% left, though text and bar show the remainder.
    EXPECT_EQ(text->textColor(), palette.critical);
    EXPECT_EQ(text->alignment(), tk::TextAlignment::Right);
    EXPECT_EQ(text->lineBreak(), tk::LineBreak::Clip);
    auto bars = findAll<BLProgressBar>(*view);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_DOUBLE_EQ(bars[0]->progress(), 0.05);
    EXPECT_EQ(bars[0]->fillColor(), palette.critical);

    auto used = card({{"windows", {{{"usedPct", 40}}}}});
    // Without a reset label a dash takes its place.
    EXPECT_NE(findLabel(*used, "40% used \u00b7 \u2014"), nullptr);
}

TEST_F(BLAccountCards, LongTitleShortensAndTheBadgeFollowsIt) {
    const std::string longTitle(120, 'W');
    auto view = card({{"title", longTitle}, {"planLabel", "Pro"}, {"refreshable", true}});
    tk::Label* title = findLabel(*view, longTitle);
    ASSERT_NE(title, nullptr);
    // The card's own subtree holds the label too, so the card is ruled out to leave the badge.
    auto badges = findAll<BLFillView>(*view);
    BLFillView* badge = nullptr;
    for (BLFillView* fill : badges)
        if (fill != view.get() && findLabel(*fill, "Pro"))
            badge = fill;
    ASSERT_NE(badge, nullptr);
    // Text column 380 - 22 - 28 = 330; the title leaves the badge its width and gap.
    EXPECT_DOUBLE_EQ(title->frame().width(), 330 - badge->frame().width() - 6);
    EXPECT_DOUBLE_EQ(badge->frame().minX(), 28 + title->frame().width() + 6);
    EXPECT_DOUBLE_EQ(badge->frame().minY(), 13);
    EXPECT_EQ(title->lineBreak(), tk::LineBreak::TruncateTail);
}

// A badge needs both a text and enough width; otherwise the builder returns null.
TEST_F(BLAccountCards, PlanBadgeNeedsRoom) {
    EXPECT_EQ(controller->buildPlanBadge("Pro", 16, palette), nullptr);
    EXPECT_EQ(controller->buildPlanBadge("", 148, palette), nullptr);
    auto badge = controller->buildPlanBadge("Pro", 148, palette);
    ASSERT_NE(badge, nullptr);
    EXPECT_DOUBLE_EQ(badge->frame().height(), 16);
    EXPECT_EQ(badge->fillColor(), palette.accent.withAlpha(0.16));
    // A card 90 wide has a text column of 62: no badge whatever the plan says.
    auto narrow = controller->buildAccountCard({{"planLabel", "Enterprise"}}, 90, palette, false);
    EXPECT_EQ(findLabel(*narrow, "Enterprise"), nullptr);
}

TEST_F(BLAccountCards, RefreshButton) {
    auto plain = card({{"id", "a"}, {"status", "Updated"}});
    EXPECT_TRUE(findAll<BLPillButton>(*plain).empty());
    // The status line takes 380 - 28 = 352 without a button; with one it gives up 22, the button's
    // 18 and a gap of 4, leaving 330.
    EXPECT_DOUBLE_EQ(findLabel(*plain, "Updated")->frame().width(), 352);

    auto busy = card({{"id", "a"}, {"refreshable", true}, {"busy", true}, {"status", "Updated"}});
    auto buttons = findAll<BLPillButton>(*busy);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->frame(), (tk::Rect{362, 11, 18, 18}));
    EXPECT_EQ(buttons[0]->accountIdentifier(), "a");
    EXPECT_FALSE(buttons[0]->isEnabled());
    EXPECT_TRUE(buttons[0]->isSpinning());
    EXPECT_FALSE(buttons[0]->isHidden()); // busy shows it without hover
    EXPECT_DOUBLE_EQ(buttons[0]->cornerRadius(), 4);
    EXPECT_EQ(buttons[0]->toolTip(), "Refresh this account");
    EXPECT_DOUBLE_EQ(findLabel(*busy, "Updated")->frame().width(), 330);
    EXPECT_EQ(findLabel(*busy, "Updated")->textColor(), palette.textSecondary);

    // The action is sent directly, so it reaches the callback with the account's id even though
    // the button is disabled.
    buttons[0]->sendAction();
    EXPECT_EQ(calls(), (std::vector<std::string>{"onRefreshAccount a"}));
}

// Only a boolean true dims the card; a value of another type, such as the string "no", leaves it
// opaque.
TEST_F(BLAccountCards, ExhaustedAccountsAreDimmed) {
    EXPECT_DOUBLE_EQ(card({{"exhausted", true}})->alphaValue(), 0.5);
    EXPECT_DOUBLE_EQ(card({{"exhausted", "no"}})->alphaValue(), 1);
}
