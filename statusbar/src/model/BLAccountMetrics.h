// Height arithmetic of account cards, shared by the panel's size estimate and the card builder
// so that the estimate equals the built height.
#pragma once

#include <cstdint>

#include "BLStateDocument.h"

// The height of an account's card: header, up to three window rows, the empty box or the reset
// rows with up to four credits, and the insets.
double BLHeightForAccount(const BLDocument& account);

// The accounts area's estimated height: 96 without accounts, otherwise the card heights of the
// first four accounts plus 28 when a further-accounts note is shown. The card metric is used
// whatever the layout; the built views give the final sizes.
double BLHeightForAccountsContent(const BLDocument& accounts, std::int64_t moreAccounts);
