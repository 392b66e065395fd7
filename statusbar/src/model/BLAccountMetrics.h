// Height arithmetic of account cards, shared by the panel's size estimate and the card builder
// so that the estimate equals the built height.
#pragma once

#include <cstdint>

#include "BLStateDocument.h"

// A card's vertical dimensions, in points: the builder lays a card out with them and the estimate
// adds them up.
inline constexpr double BLCardHeaderHeight = 44; // from the card's top to its first row
inline constexpr double BLCardWindowRowHeight = 22;
inline constexpr double BLCardWindowRowGap = 6; // between window rows and before the reset rows
inline constexpr int BLCardMaxWindowRows = 3;
inline constexpr double BLCardEmptyBoxHeight = 32; // for an account with neither windows nor resets
inline constexpr double BLCardResetRowHeight = 16; // the reset summary and each banked reset
inline constexpr double BLCardFirstCreditGap = 4;  // between the summary and the first banked reset
inline constexpr double BLCardCreditGap = 2;       // between banked resets
inline constexpr int BLCardMaxCreditRows = 4;
inline constexpr double BLCardBottomInset = 12;
// The note that names the accounts beyond the cards shown, below the last card.
inline constexpr double BLMoreAccountsNoteGap = 12;
inline constexpr double BLMoreAccountsNoteHeight = 16;

// The height of an account's card: header, up to three window rows, the empty box or the reset
// rows with up to four credits, and the insets.
double BLHeightForAccount(const BLDocument& account);

// The accounts area's estimated height: 96 without accounts, otherwise the card heights of the
// first four accounts plus the further-accounts note when it is shown. The card metric is used
// whatever the layout; the built views give the final sizes.
double BLHeightForAccountsContent(const BLDocument& accounts, std::int64_t moreAccounts);
