#include "BLAccountMetrics.h"

#include <algorithm>

#include "BLPanelMetrics.h"

double BLHeightForAccount(const BLDocument& account) {
    const auto windows = static_cast<std::int64_t>(BLArrayIn(account, "windows").size());
    const auto credits = static_cast<std::int64_t>(BLArrayIn(account, "resetCredits").size());
    const std::int64_t n = std::min<std::int64_t>(windows, 3);
    const std::int64_t m = std::min<std::int64_t>(credits, 4);
    const std::int64_t r = BLIntegerIn(account, "resetAvailable", 0);

    double height = 44;
    if (n > 0) {
        height += 22.0 * n + 6.0 * (n - 1);
        if (r > 0)
            height += 6;
    }
    if (n == 0 && r <= 0)
        height += 32;
    if (r > 0) {
        height += 16;
        if (m > 0)
            height += 16.0 * m + 4 + 2.0 * (m - 1);
    }
    return height + 12;
}

double BLHeightForAccountsContent(const BLDocument& accounts, std::int64_t moreAccounts) {
    if (!accounts.is_array() || accounts.empty())
        return BLPanelEmptyAccountsHeight;
    double height = 0;
    const std::size_t shown = std::min<std::size_t>(accounts.size(), BLPanelMaxCards);
    for (std::size_t i = 0; i < shown; ++i)
        height += BLHeightForAccount(BLObjectElement(accounts[i]));
    if (moreAccounts > 0)
        height += 28;
    return height;
}
