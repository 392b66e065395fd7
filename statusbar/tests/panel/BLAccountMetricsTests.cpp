/*
 * Pins the height arithmetic of account cards and of the list estimate as literal sums, straight
 * on the metrics functions with no panel or platform involved. An account that is not an object
 * counts as an empty one.
 */
#include "model/BLAccountMetrics.h"

#include <gtest/gtest.h>

namespace {

BLDocument window(int used) {
    return {{"usedPct", used}, {"label", "Weekly"}};
}

} // namespace

TEST(BLAccountMetrics, CardHeights) {
    struct Case {
        const char* name;
        BLDocument account;
        double height;
    };
    // A card has 44 above its rows and 12 below. Windows take 22 with 6 between them, the summary
    // 16, credits 16 with 2 between them and 4 before the first. The first case is 44 + 66 + 12 +
    // 6 + 16 + 4 + 32 + 2 + 12 = 194.
    const Case cases[] = {
        {"three windows, a reset and two credits",
         {{"windows", {window(10), window(20), window(30)}},
          {"resetAvailable", 1},
          {"resetCredits", {BLDocument::object(), BLDocument::object()}}},
         194},
        {"no windows and no reset shows the empty box", BLDocument::object(), 88},
        {"no windows, resets but no credits", {{"resetAvailable", 2}}, 72},
        {"windows beyond the third take no height",
         {{"windows", {window(1), window(2), window(3), window(4), window(5)}}},
         44 + 22 * 3 + 12 + 12},
        {"credits beyond the fourth take no height",
         {{"resetAvailable", 1}, {"resetCredits", BLDocument::array({{}, {}, {}, {}, {}, {}})}},
         44 + 16 + 16 * 4 + 4 + 2 * 3 + 12},
        {"credits without resetAvailable are not shown",
         {{"windows", {window(5)}}, {"resetCredits", {BLDocument::object()}}},
         44 + 22 + 12},
        {"a string account reads as an empty one", BLObjectElement(BLDocument("x")), 88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(BLHeightForAccount(c.account), c.height);
    }
}

TEST(BLAccountMetrics, ContentEstimateUsesTheFirstFourCards) {
    const BLDocument empty = BLDocument::array();
    // With no accounts, the count of further ones adds nothing.
    EXPECT_DOUBLE_EQ(BLHeightForAccountsContent(empty, 5), 96);

    BLDocument six = BLDocument::array();
    for (int i = 0; i < 6; ++i)
        six.push_back(BLDocument::object());
    EXPECT_DOUBLE_EQ(BLHeightForAccountsContent(six, 0), 4 * 88);
    EXPECT_DOUBLE_EQ(BLHeightForAccountsContent(six, 2), 4 * 88 + 28);

    // The string still takes the 88 of an empty card; the object has resets but no windows, so 44
    // + 16 + 12 = 72.
    const BLDocument mixed = BLDocument::array({"not an object", {{"resetAvailable", 2}}});
    EXPECT_DOUBLE_EQ(BLHeightForAccountsContent(mixed, 0), 88 + 72);
}
