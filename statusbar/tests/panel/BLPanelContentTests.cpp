/*
 * Drives the whole panel: state documents go in through update, a click on the status item opens
 * it, and the resulting views are measured in panel coordinates. The expected panel height is 60
 * for the header, the accounts area, and 50 for the footer, with the area scrolling once it would
 * pass 690. Updating an open panel rebuilds its content, so views have to be looked up again
 * afterwards, while the scroll position and running spin sessions carry over until the panel
 * closes.
 */
#include <algorithm>

#include "BLPanelFixture.h"
#include "ScrollView.h"
#include "model/BLPanelMetrics.h"
#include "views/BLAccountCardView.h"
#include "views/BLBasicViews.h"
#include "views/BLPillButton.h"

namespace {

class BLPanelContent : public BLPanelTest {
protected:
    static std::string numbered(char prefix, int i) {
        std::string text(1, prefix);
        text += std::to_string(i);
        return text;
    }
    // These accounts have no windows and no resets, so a card is 88 high, the height of the empty
    // box.
    static BLDocument accounts(int n) {
        BLDocument list = BLDocument::array();
        for (int i = 0; i < n; ++i)
            list.push_back({{"id", numbered('a', i)}, {"title", numbered('T', i)}});
        return list;
    }
    // Cards whose heights add up to 672: two of 230 and two of 106.
    static BLDocument tallAccounts() {
        // 44 + 3 * 22 + 2 * 6 + 6 + 16 + 4 + 4 * 16 + 3 * 2 + 12 = 230. The medium card is 44 + 2
        // * 22 + 6 + 12 = 106.
        const BLDocument big = {
            {"windows", BLWindows(3)}, {"resetAvailable", 1}, {"resetCredits", BLCredits(4)}};
        const BLDocument medium = {{"windows", BLWindows(2)}};
        return BLDocument::array({big, big, medium, medium});
    }
    // Null while the accounts fit. Ask again after an update, which can create or drop the scroll
    // view.
    std::shared_ptr<tk::ScrollView> accountsScroll() const {
        return inspect(controller).accountsScroll();
    }
};

} // namespace

TEST_F(BLPanelContent, EmptyPanel) {
    update({{"moreAccounts", 3}});
    open();
    // 60 + 96 + 50: without accounts the area is 96 high for the message, and moreAccounts adds
    // neither height nor a note.
    EXPECT_EQ(inspect(controller).panelSize(), (tk::Size{420, 206}));
    EXPECT_DOUBLE_EQ(inspect(controller).panel()->frame().height(), 206);
    tk::Label* title = findLabel(root(), "No usage data yet");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(frameInPanel(*title), (tk::Rect{20, 80, 380, 22}));
    tk::Label* hint = findLabel(root(), "Add an account in Brimlock to show live usage here.");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(frameInPanel(*hint), (tk::Rect{40, 104, 340, 36}));
    EXPECT_EQ(hint->maximumNumberOfLines(), 2);
    EXPECT_EQ(findLabel(root(), "+3 more accounts in Brimlock"), nullptr);
}

TEST_F(BLPanelContent, FooterAndHeaderGeometry) {
    update({{"accounts", accounts(1)}, {"refreshEnabled", true}});
    open();
    // One card of 88: accounts area 60..148, footer buttons 12 below it.
    EXPECT_EQ(inspect(controller).panelSize(), (tk::Size{420, 60 + 88 + 50}));
    std::vector<BLPillButton*> footer;
    BLPillButton* refresh = nullptr;
    for (BLPillButton* button : findAll<BLPillButton>(root())) {
        if (button->title() == "Open app" || button->title() == "Quit")
            footer.push_back(button);
        if (button->toolTip() == "Refresh")
            refresh = button;
    }
    // The order is that of the view tree, back to front, so "Open app" comes first and "Quit"
    // second.
    ASSERT_EQ(footer.size(), 2u);
    EXPECT_EQ(frameInPanel(*footer[0]), (tk::Rect{20, 160, 72, 28}));
    EXPECT_EQ(frameInPanel(*footer[1]), (tk::Rect{344, 160, 56, 28}));
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(frameInPanel(*refresh), (tk::Rect{372, 20, 28, 28}));
    EXPECT_TRUE(refresh->isEnabled());

    // Back to front: footer band, header band, refresh (no switcher), accounts, buttons, tears.
    const auto& children = root().subviews();
    ASSERT_EQ(children.size(), 8u);
    EXPECT_EQ(children[0]->frame(), (tk::Rect{0, 148, 420, 50}));
    EXPECT_EQ(children[1]->frame(), (tk::Rect{0, 0, 420, 60}));
    EXPECT_EQ(children[2].get(), refresh);
    EXPECT_EQ(children[3]->frame(), (tk::Rect{0, 60, 420, 88}));
    EXPECT_EQ(children[4].get(), footer[0]);
    EXPECT_EQ(children[5].get(), footer[1]);
    // The 4-point tears are centred on the edges of the accounts area, at 60 and 148. They come
    // last so that they paint over the bands and the accounts they overlap.
    EXPECT_EQ(children[6]->frame(), (tk::Rect{0, 58, 420, 4}));
    EXPECT_EQ(children[7]->frame(), (tk::Rect{0, 146, 420, 4}));
}

TEST_F(BLPanelContent, CardsShowAtMostFourAndTheNoteCountsTheRest) {
    struct Case {
        std::int64_t more;
        const char* note;
    };
    const Case cases[] = {
        {0, nullptr}, {1, "+1 more account in Brimlock"}, {3, "+3 more accounts in Brimlock"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more);
        // Six accounts are sent and four shown, but the note repeats moreAccounts alone; the two
        // cards dropped here are not added to it.
        update({{"accounts", accounts(6)}, {"moreAccounts", c.more}});
        open();
        EXPECT_EQ(findAll<BLAccountCardView>(root()).size(), 4u);
        bool noted = false;
        // Looks for the part that the singular and plural wordings share, so a note in either form
        // is noticed when none is expected.
        for (tk::Label* label : findAll<tk::Label>(root()))
            noted |= label->text().find("more account") != std::string::npos;
        EXPECT_EQ(noted, c.note != nullptr);
        const double accountsHeight = 4 * 88 + (c.note ? 28 : 0);
        EXPECT_DOUBLE_EQ(inspect(controller).panelSize().height, 60 + accountsHeight + 50);
        if (c.note) {
            tk::Label* note = findLabel(root(), c.note);
            ASSERT_NE(note, nullptr);
            // 12 below the cards and 16 high, which together make the 28 points added to the area.
            EXPECT_EQ(frameInPanel(*note), (tk::Rect{20, 60 + 4 * 88 + 12, 380, 16}));
        }
        controller->closePanel();
    }
    // The compact layouts show every account.
    update({{"layout", "Compact"}, {"accounts", accounts(6)}});
    open();
    EXPECT_EQ(findAll<BLAccountCardView>(root()).size(), 6u);
}

TEST_F(BLPanelContent, TallAccountsScrollBeyond690Points) {
    // 672 points of cards and the note's 28 make 700.
    update({{"accounts", tallAccounts()}, {"moreAccounts", 1}});
    open();
    auto scroll = accountsScroll();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(frameInPanel(*scroll), (tk::Rect{0, 60, 420, 690}));
    EXPECT_DOUBLE_EQ(scroll->documentView()->frame().height(), 700);
    // 60 + 690 + 50: the panel grows with the visible height, not with the 700 of the content.
    EXPECT_DOUBLE_EQ(inspect(controller).panelSize().height, 800);

    // Without the note it fits and no scroll view is made.
    update({{"accounts", tallAccounts()}});
    EXPECT_EQ(accountsScroll(), nullptr);
    EXPECT_DOUBLE_EQ(inspect(controller).panelSize().height, 60 + 672 + 50);

    // Fractions of a point never bring up a scroller.
    EXPECT_TRUE(BLAccountsAreaScrolls(700));
    EXPECT_FALSE(BLAccountsAreaScrolls(690.4));
    EXPECT_DOUBLE_EQ(BLAccountsVisibleHeight(690.4), 690);
}

TEST_F(BLPanelContent, ScrollPositionSurvivesUpdatesButNotReopening) {
    const BLDocument document = {{"accounts", tallAccounts()}, {"moreAccounts", 1}};
    update(document);
    open();
    // 700 points behind a 690-point opening can scroll by 10 at most, so 7 is within range and is
    // not clamped.
    accountsScroll()->scrollToPoint({0, 7});
    update(document);
    ASSERT_NE(accountsScroll(), nullptr);
    EXPECT_DOUBLE_EQ(accountsScroll()->documentVisibleRect().minY(), 7);

    controller->closePanel();
    open();
    EXPECT_DOUBLE_EQ(accountsScroll()->documentVisibleRect().minY(), 0);
}

TEST_F(BLPanelContent, PanelGrowsDownwardWhileOpen) {
    update(BLDocument::object());
    open();
    const tk::Rect before = inspect(controller).panel()->frame();
    update({{"accounts", accounts(3)}});
    const tk::Rect after = inspect(controller).panel()->frame();
    // Screen y runs upwards, so maxY is the top edge. It must stay put while the height goes from
    // 206 to 374.
    EXPECT_DOUBLE_EQ(after.maxY(), before.maxY());
    EXPECT_DOUBLE_EQ(after.minX(), before.minX());
    EXPECT_DOUBLE_EQ(after.height(), 60 + 3 * 88 + 50);
}

TEST_F(BLPanelContent, HiddenPanelOnlyTakesTheNewSize) {
    update({{"accounts", accounts(2)}});
    EXPECT_FALSE(controller->isPanelVisible());
    // A rebuild while hidden resizes the window to 60 + 176 + 50 = 286 but must not bring it on
    // screen.
    controller->rebuildPanelContent();
    EXPECT_DOUBLE_EQ(inspect(controller).panel()->frame().height(), 60 + 2 * 88 + 50);
    EXPECT_FALSE(controller->isPanelVisible());
}

TEST_F(BLPanelContent, ThemeColoursTheBandsAndAppearance) {
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        update({{"darkTheme", dark}});
        open();
        const BLPalette palette = BLPaletteForDark(dark);
        auto* background = dynamic_cast<BLFillView*>(&root());
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->fillColor(), palette.background);
        EXPECT_DOUBLE_EQ(background->cornerRadius(), 10);
        // Index 1 is the header band; the footer band lies behind it at index 0.
        auto* band = dynamic_cast<BLFillView*>(root().subviews()[1].get());
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(band->fillColor(), palette.textPrimary.withAlpha(dark ? 0.07 : 0.05));
        EXPECT_EQ(root().appearanceDark(), dark);
        EXPECT_EQ(inspect(controller).panel()->appearanceDark(), dark);
        controller->closePanel();
    }
}

TEST_F(BLPanelContent, SpinSessionsHandOverBetweenRebuilds) {
    const BLDocument busy = {{"refreshBusy", true},
                             {"accounts", {{{"id", "a"}, {"refreshable", true}, {"busy", true}}}}};
    update(busy);
    open();
    // One session belongs to the header's refresh button, under the key "header", and one to the
    // busy account.
    ASSERT_EQ(inspect(controller).spinSessions().size(), 2u);
    const double started = inspect(controller).spinSessions().at("header")->startedAt;
    // Time has to move on here: a session restarted by the rebuild would then have a later
    // startedAt, so an equal one shows that the old session was taken over and the spin does not
    // jump.
    platform.advance(0.3);
    update(busy);
    EXPECT_DOUBLE_EQ(inspect(controller).spinSessions().at("header")->startedAt, started);
    EXPECT_FALSE(inspect(controller).collectingSpinSessions());

    // An account that disappears takes its session with it.
    update({{"refreshBusy", true}});
    // Only the header is still busy. Closing the panel then ends that session as well, even though
    // the document still says refreshBusy.
    EXPECT_EQ(inspect(controller).spinSessions().size(), 1u);
    controller->closePanel();
    EXPECT_TRUE(inspect(controller).spinSessions().empty());
}
