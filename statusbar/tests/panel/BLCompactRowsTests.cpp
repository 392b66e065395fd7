/*
 * Checks the dense rendering of accounts: heights, folding, column positions, colours and the tear
 * lines between rows. Several tests hand a document and a width straight to the controller's
 * builders and look at the returned view, so no panel is opened. The folding and tear tests go
 * through update and open instead, because clicks, rebuilds and panel coordinates need the built
 * panel. Which accounts are unfolded is kept in the controller by id, apart from the documents,
 * and starts out empty with the new controller of each fixture test.
 */
#include "BLPanelFixture.h"
#include "ImageView.h"
#include "model/BLPalette.h"
#include "views/BLAccountCardView.h"
#include "views/BLBasicViews.h"
#include "views/BLChevronImage.h"
#include "views/BLPillButton.h"

namespace {

class BLCompactRows : public BLPanelTest {
protected:
    // The argument order differs from buildDenseAccount, which takes remaining before reserveFold.
    // The expected widths and columns below are worked out from 380.
    std::shared_ptr<BLAccountCardView> dense(const BLDocument& account, bool reserveFold = false,
                                             bool remaining = false) {
        return controller->buildDenseAccount(account, 380, palette, remaining, reserveFold);
    }
    // The three windows are used 0, 10 and 20 percent, so tightest is a valid index only from 0 to
    // 2. hidden is the number behind the "+3" of a folded row.
    static BLDocument foldable(const char* id, int hidden, int tightest) {
        return {{"id", id},
                {"foldedHiddenCount", hidden},
                {"tightestIndex", tightest},
                {"foldedLabel", "Tightest"},
                {"windows", BLWindows(3)},
                {"resetAvailable", 1},
                {"resetCredits", BLCredits(1)}};
    }
    BLPalette palette = BLLightPalette();
};

} // namespace

TEST_F(BLCompactRows, Heights) {
    struct Case {
        const char* name;
        BLDocument account;
        double height;
    };
    // Sums run from top to bottom: 8 of padding, the 20-point header, a gap of 4, the rows and 8
    // again. Unlike the large cards, all five windows count: 8 + 20 + 4 + 90 + 8 + 8 = 138. A
    // folded account keeps the one row at tightestIndex; an index outside the three windows leaves
    // no row but keeps the gap, so 8 + 20 + 4 + 8 = 40.
    const Case cases[] = {
        {"empty box", BLDocument::object(), 8 + 20 + 4 + 24 + 8},
        {"alert line", {{"alert", "Card expired"}}, 8 + 20 + 2 + 14 + 4 + 24 + 8},
        {"every window, 2 apart", {{"windows", BLWindows(5)}}, 8 + 20 + 4 + 18 * 5 + 2 * 4 + 8},
        {"windows, summary and two credits",
         {{"windows", BLWindows(1)}, {"resetAvailable", 1}, {"resetCredits", BLCredits(2)}},
         8 + 20 + 4 + 18 + 4 + 16 + 4 + 16 + 2 + 16 + 8},
        {"folded to its tightest window", foldable("a", 3, 1), 8 + 20 + 4 + 18 + 8},
        {"folded, tightest index -1", foldable("a", 3, -1), 40},
        {"folded, tightest index past the end", foldable("a", 3, 3), 40},
        {"folded without windows shows the empty box",
         {{"id", "a"}, {"foldedHiddenCount", 2}},
         8 + 20 + 4 + 24 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(dense(c.account)->frame().height(), c.height);
    }
}

TEST_F(BLCompactRows, FoldedAccountShowsTheTightestWindowAndUnfoldsOnClick) {
    update({{"layout", "OneLine"}, {"accounts", {foldable("acct", 3, 1)}}});
    open();
    auto card = findAll<BLAccountCardView>(root());
    ASSERT_EQ(card.size(), 1u);
    EXPECT_NE(findLabel(*card[0], "Tightest"), nullptr);
    EXPECT_NE(findLabel(*card[0], "+3"), nullptr);
    // Folding also leaves out the reset summary, though the document still carries it.
    EXPECT_EQ(findLabel(*card[0], "Reset"), nullptr);
    EXPECT_EQ(findAll<BLProgressBar>(*card[0]).size(), 1u);
    auto chevrons = findAll<tk::ImageView>(*card[0]);
    // The avatar's mark and the chevron; the chevron sits at the indicator's right.
    bool chevronPlaced = false;
    for (tk::ImageView* image : chevrons)
        chevronPlaced |= image->frame() == tk::Rect{24, 5, 10, 10};
    EXPECT_TRUE(chevronPlaced);

    // The click is handled first; the rebuild follows on the main queue.
    platform.click(screenCentre(*card[0]));
    EXPECT_EQ(findAll<BLAccountCardView>(root())[0], card[0]);
    platform.runPending();
    ASSERT_TRUE(controller->isPanelVisible());
    auto unfolded = findAll<BLAccountCardView>(root());
    ASSERT_EQ(unfolded.size(), 1u);
    // Unfolding builds a new card rather than changing the old one, so views found before the
    // click have to be looked up again.
    EXPECT_NE(unfolded[0], card[0]);
    EXPECT_EQ(findLabel(*unfolded[0], "+3"), nullptr);
    EXPECT_EQ(findLabel(*unfolded[0], "Tightest"), nullptr);
    EXPECT_NE(findLabel(*unfolded[0], "Reset"), nullptr);
    EXPECT_EQ(findAll<BLProgressBar>(*unfolded[0]).size(), 3u);
    EXPECT_TRUE(inspect(controller).expandedAccounts().contains("acct"));

    // Unfolded accounts stay unfolded across documents and closing the panel.
    controller->closePanel();
    update({{"layout", "OneLine"}, {"accounts", {foldable("acct", 3, 1)}}});
    open();
    EXPECT_EQ(findAll<BLProgressBar>(root()).size(), 3u);
}

TEST_F(BLCompactRows, FoldableAccountWithoutIdStaysFolded) {
    // With an empty id the toggle stores nothing, so the account still counts as folded. For "x"
    // the first call adds the id and the second takes it out.
    controller->toggleAccountFold("");
    EXPECT_TRUE(inspect(controller).expandedAccounts().empty());
    EXPECT_TRUE(controller->isAccountFolded(foldable("", 2, 0)));
    controller->toggleAccountFold("x");
    controller->toggleAccountFold("x");
    EXPECT_TRUE(inspect(controller).expandedAccounts().empty());
}

TEST_F(BLCompactRows, OneLineReservesTheFoldColumn) {
    const std::string longName(200, 'N');
    const BLDocument account = {{"name", longName}};
    struct Case {
        bool reserve;
        bool refreshable;
        double nameWidth;
    };
    // The header's right limit: 380 - 18 - 4, less 34 + 6 for the fold column.
    const Case cases[] = {
        {false, false, 358 - 24}, {true, false, 318 - 24}, {true, true, 318 - 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "reserve " << c.reserve << " refreshable " << c.refreshable);
        BLDocument a = account;
        a["refreshable"] = c.refreshable;
        auto view = dense(a, c.reserve);
        // The width depends on reserve alone: 334 without the fold column and 294 with it,
        // refreshable or not.
        EXPECT_DOUBLE_EQ(findLabel(*view, longName)->frame().width(), c.nameWidth);
    }
    // Never narrower than 40 points.
    auto narrow = controller->buildDenseAccount(account, 60, palette, false, true);
    // At width 60 the same sum gives 60 - 18 - 4 - 40 - 24 = -26, so the floor of 40 applies.
    EXPECT_DOUBLE_EQ(findLabel(*narrow, longName)->frame().width(), 40);
}

// The name takes its width first. 200 letters use up the line, and the subtitle label is then left
// out rather than squeezed.
TEST_F(BLCompactRows, SubtitleNeedsTwentyFourPoints) {
    auto roomy = dense({{"name", "a"}, {"subtitle", "team"}});
    EXPECT_NE(findLabel(*roomy, "team"), nullptr);
    auto crowded = dense({{"name", std::string(200, 'N')}, {"subtitle", "team"}});
    EXPECT_EQ(findLabel(*crowded, "team"), nullptr);
}

TEST_F(BLCompactRows, WindowLineColoursAndColumns) {
    struct Case {
        const char* name;
        BLDocument window;
        bool remaining;
        const char* text;
        tk::Color colour;
        tk::FontWeight weight;
        double progress;
    };
    // The colour follows usedPct even when the text and the bar show what is left: 80 used gives
    // "20% left" and a bar of 0.20, in the warning colour. quiet mutes the colour below 70 only,
    // but keeps the lighter weight at 70 as well.
    const Case cases[] = {
        {"quiet below 70",
         {{"usedPct", 69}, {"quiet", true}},
         false,
         "69% used",
         palette.textTertiary,
         tk::FontWeight::Medium,
         0.69},
        {"quiet at 70 still warns",
         {{"usedPct", 70}, {"quiet", true}},
         false,
         "70% used",
         palette.warning,
         tk::FontWeight::Medium,
         0.70},
        {"loud below 70",
         {{"usedPct", 20}},
         false,
         "20% used",
         palette.textPrimary,
         tk::FontWeight::Semibold,
         0.20},
        {"remaining mode",
         {{"usedPct", 80}, {"remainingPct", 20}},
         true,
         "20% left",
         palette.warning,
         tk::FontWeight::Semibold,
         0.20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row =
            controller->buildDenseWindowRow(c.window, std::nullopt, 380, palette, c.remaining);
        EXPECT_EQ(row->frame(), (tk::Rect{0, 0, 380, 18}));
        tk::Label* percent = findLabel(*row, c.text);
        ASSERT_NE(percent, nullptr);
        EXPECT_EQ(percent->textColor(), c.colour);
        EXPECT_EQ(percent->font(), tk::Font::monospacedDigitSystem(11, c.weight));
        // Columns are 10 apart: bar 160 to 248, percent 258 to 322, reset label 332 to 380. In the
        // 18-point row the 4-point bar and the 14-point labels are all centred on y = 9.
        EXPECT_EQ(percent->frame(), (tk::Rect{258, 2, 64, 14}));
        auto bars = findAll<BLProgressBar>(*row);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0]->frame(), (tk::Rect{160, 7, 88, 4}));
        EXPECT_DOUBLE_EQ(bars[0]->progress(), c.progress);
        EXPECT_EQ(bars[0]->fillColor(), BLUsageFill(BLIntegerIn(c.window, "usedPct", 0), palette));
    }
    auto withReset = controller->buildDenseWindowRow({{"compactResetLabel", "3d"}}, std::nullopt,
                                                     380, palette, false);
    EXPECT_EQ(findLabel(*withReset, "3d")->frame(), (tk::Rect{332, 2, 48, 14}));
    EXPECT_NE(findLabel(*withReset, "Usage"), nullptr);
}

TEST_F(BLCompactRows, ExhaustedDimsTheWholeAccount) {
    auto view = dense({{"id", "a"}, {"exhausted", true}, {"refreshable", true}});
    // The alpha is set on the account's own view, and the refresh button sits inside it, so the
    // button dims too.
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.5);
    ASSERT_EQ(findAll<BLPillButton>(*view).size(), 1u);
    EXPECT_TRUE(findAll<BLPillButton>(*view)[0]->isDescendantOf(view.get()));
}

TEST_F(BLCompactRows, TearLinesSpanThePanel) {
    update({{"layout", "Compact"}, {"accounts", {BLDocument::object(), BLDocument::object()}}});
    open();
    std::vector<tk::Rect> tears;
    for (BLTearMarkView* tear : findAll<BLTearMarkView>(root()))
        tears.push_back(frameInPanel(*tear));
    // At the header, between the two accounts (64 each) and at the bottom of the area.
    EXPECT_EQ(tears.size(), 3u);
    for (const tk::Rect& tear : tears) {
        EXPECT_DOUBLE_EQ(tear.minX(), 0);
        EXPECT_DOUBLE_EQ(tear.width(), 420);
        EXPECT_DOUBLE_EQ(tear.height(), 4);
    }
    std::vector<double> centres;
    for (const tk::Rect& tear : tears)
        centres.push_back(tear.midY());
    // findAll walks the view tree, not the panel from top to bottom, so the centres are sorted
    // first. They are 60, 60 + 64 = 124 and 124 + 64 = 188.
    std::sort(centres.begin(), centres.end());
    EXPECT_EQ(centres, (std::vector<double>{60, 124, 188}));
}

TEST(BLChevronImage, PointsDownWhenFoldedAndUpWhenNot) {
    tk::testing::TestPlatform platform; // bitmaps come from the platform
    // Pixel rows run top-down; the tip sits two thirds of the way down for a downward chevron.
    const tk::Image down = BLChevronImage(true).rasterized(20, 20);
    const tk::Image up = BLChevronImage(false).rasterized(20, 20);
    // Column 10 is the middle of the 20-pixel bitmap. Row 13 is about two thirds down and row 6 is
    // its mirror image, so one holds the tip and the other is empty, the other way round for the
    // upward chevron.
    EXPECT_GT(down.pixel(10, 13).alpha, 0.5);
    EXPECT_LT(down.pixel(10, 6).alpha, 0.1);
    EXPECT_GT(up.pixel(10, 6).alpha, 0.5);
    EXPECT_LT(up.pixel(10, 13).alpha, 0.1);
    EXPECT_EQ(BLChevronImage(true).size(), (tk::Size{10, 10}));
}
