// A compact panel of thousands of accounts: every account is built, but painting, hover tracking
// and pointer queries cost what the rows in sight cost.
#include <memory>
#include <string>

#include "BLPanelFixture.h"
#include "ScrollView.h"
#include "views/BLAccountCardView.h"
#include "views/BLPillButton.h"

namespace {

BLDocument longList(int count) {
    BLDocument accounts = BLDocument::array();
    for (int i = 0; i < count; ++i) {
        // Appended, not concatenated: GCC 12 warns falsely about std::string's operator+ here.
        std::string id = "a", name = "Account ";
        id += std::to_string(i);
        name += std::to_string(i);
        accounts.push_back(
            {{"id", id}, {"name", name}, {"refreshable", true}, {"windows", BLWindows(1)}});
    }
    return {{"layout", "OneLine"}, {"accounts", accounts}};
}

class BLLongList : public BLPanelTest {
protected:
    // The cards a paint of the panel reached: painting clears a view's request for display.
    std::size_t paintedCards() {
        (void)inspect(controller).panel()->snapshot(1);
        std::size_t painted = 0;
        for (BLAccountCardView* card : findAll<BLAccountCardView>(root()))
            painted += !card->needsDisplay();
        return painted;
    }
    // Whether a card lies at least partly inside the scrolled area's visible part.
    bool inSight(const BLAccountCardView& card) const {
        const tk::Rect shown =
            accountsScroll().convertRectToView(accountsScroll().bounds(), &root());
        return !frameInPanel(card).intersection(shown).isEmpty();
    }
    tk::ScrollView& accountsScroll() const { return *inspect(controller).accountsScroll(); }
};

} // namespace

TEST_F(BLLongList, AllAccountsAreBuiltButOnlyThoseInSightArePaintedAndTracked) {
    update(longList(2000));
    const int readsBeforeOpening = platform.pointerReads();
    open();
    ASSERT_NE(inspect(controller).accountsScroll(), nullptr);
    const auto cards = findAll<BLAccountCardView>(root());
    ASSERT_EQ(cards.size(), 2000u);
    EXPECT_LE(platform.pointerReads() - readsBeforeOpening, 10)
        << "one reading of the pointer for the whole tree, not one per row";

    // Only the rows in sight are painted, and every one of them is.
    const std::size_t painted = paintedCards();
    std::size_t shown = 0, paintedOutOfSight = 0;
    for (BLAccountCardView* card : cards) {
        shown += inSight(*card);
        paintedOutOfSight += !card->needsDisplay() && !inSight(*card);
    }
    EXPECT_EQ(paintedOutOfSight, 0u);
    EXPECT_EQ(painted, shown);
    EXPECT_LT(shown, 60u);

    // Scrolled to the end, the last rows paint and hover like the first.
    const tk::Point middle = screenCentre(accountsScroll());
    platform.scroll(middle, 0, -1e7);
    ASSERT_NEAR(accountsScroll().documentVisibleRect().maxY(),
                accountsScroll().documentView()->frame().height(), 0.5);
    BLAccountCardView& last = *cards.back();
    ASSERT_TRUE(inSight(last));
    EXPECT_GT(paintedCards(), painted);
    EXPECT_FALSE(last.needsDisplay());
    platform.moveMouse(screenCentre(last));
    EXPECT_TRUE(last.hovering);
    EXPECT_FALSE(last.refreshButton->isHidden());

    // Scrolled back under a resting pointer, the last card leaves sight; the next move still
    // tells it the pointer has gone.
    platform.scroll(screenCentre(last), 0, 1e7);
    ASSERT_FALSE(inSight(last));
    platform.moveMouse(middle);
    EXPECT_FALSE(last.hovering);
    EXPECT_TRUE(last.refreshButton->isHidden());
}
