/*
 * Sums fixed row heights, gaps and insets from the document alone, so a height is known before a
 * view exists. The total for the accounts area calls the single-account sum for each card it
 * counts.
 */
#include "BLAccountMetrics.h"

#include <algorithm>

#include "BLPanelMetrics.h"

double BLHeightForAccount(const BLDocument& account) {
    const auto windows = static_cast<std::int64_t>(BLArrayIn(account, "windows").size());
    const auto credits = static_cast<std::int64_t>(BLArrayIn(account, "resetCredits").size());
    const std::int64_t n = std::min<std::int64_t>(windows, BLCardMaxWindowRows);
    const std::int64_t m = std::min<std::int64_t>(credits, BLCardMaxCreditRows);
    const std::int64_t r = BLIntegerIn(account, "resetAvailable", 0);

    // Two windows, one available reset and three credits give 44 + 50 + 6 + 16 + 56 + 12 = 184; an
    // account with none of these gives 44 + 32 + 12 = 88.
    double height = BLCardHeaderHeight;
    if (n > 0) {
        height += BLCardWindowRowHeight * n + BLCardWindowRowGap * (n - 1);
        if (r > 0)
            height += BLCardWindowRowGap;
    }
    if (n == 0 && r <= 0)
        height += BLCardEmptyBoxHeight;
    // Credits add height only while resets are available, whatever the array holds.
    if (r > 0) {
        height += BLCardResetRowHeight;
        if (m > 0)
            height += BLCardResetRowHeight * m + BLCardFirstCreditGap + BLCardCreditGap * (m - 1);
    }
    return height + BLCardBottomInset;
}

double BLHeightForAccountsContent(const BLDocument& accounts, std::int64_t moreAccounts) {
    if (!accounts.is_array() || accounts.empty())
        return BLPanelEmptyAccountsHeight;
    double height = 0;
    const std::size_t shown = std::min<std::size_t>(accounts.size(), BLPanelMaxCards);
    for (std::size_t i = 0; i < shown; ++i)
        height += BLHeightForAccount(BLObjectElement(accounts[i]));
    if (moreAccounts > 0)
        height += BLMoreAccountsNoteGap + BLMoreAccountsNoteHeight;
    return height;
}
