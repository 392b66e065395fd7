/*
 * Checks the four-stop mask that fades a scrolled strip at its edges, where alpha 1 leaves an edge
 * unfaded and 0 fades it fully.
 */
#include "views/BLFilterFades.h"

#include <gtest/gtest.h>

TEST(BLFilterFades, EdgesFadeWithTheHiddenWidth) {
    struct Case {
        const char* name;
        double visibleX;
        double leftAlpha;
        double rightAlpha;
    };
    // A strip 500 wide seen through a 344-point window: 156 points can hide.
    const Case cases[] = {
        {"at the start only the right edge fades", 0, 1, 0},
        {"12 points in: the left edge half faded", 12, 0.5, 0},
        {"in the middle both edges fade fully", 60, 0, 0},
        {"10 points before the end", 146, 0, 1 - 10.0 / 24},
        {"at the end only the left edge fades", 156, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An edge's alpha is 1 - hidden / 24, no lower than 0. At 12 the left gives 0.5, while 144
        // hidden on the right gives 0; at 146 the right hides 156 - 146 = 10.
        const BLFadeMask mask = BLFilterFadeMask(c.visibleX, 344, 500, 344);
        ASSERT_EQ(mask.colors.size(), 4u);
        EXPECT_NEAR(mask.colors[0].alpha, c.leftAlpha, 1e-12);
        EXPECT_EQ(mask.colors[1], tk::Color::black());
        EXPECT_EQ(mask.colors[2], tk::Color::black());
        EXPECT_NEAR(mask.colors[3].alpha, c.rightAlpha, 1e-12);
        EXPECT_EQ(mask.locations, (std::vector<double>{0, 24.0 / 344, 1 - 24.0 / 344, 1}));
    }
}
