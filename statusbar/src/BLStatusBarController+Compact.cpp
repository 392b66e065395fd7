// The compact layouts: one header line per account and one 18-point line per usage window;
// foldable accounts show only their tightest window until the user unfolds them.
#include <algorithm>
#include <cmath>

#include "BLAccountCardView.h"
#include "BLBasicViews.h"
#include "BLChevronImage.h"
#include "BLPalette.h"
#include "BLPanelMetrics.h"
#include "BLStatusBarController.h"
#include "ImageView.h"
#include "Label.h"

namespace {

// Builds one account's view for the dense layouts from its part of the state document.
// buildDenseAccount works downward with a running y that ends up as the card's height, and fills
// the header line from both ends until x and right meet. Each usage window becomes a row from
// buildDenseWindowRow. Whether an account is folded follows from its foldedHiddenCount and the
// controller's expandedAccounts; a click on a foldable card queues toggleAccountFold, which
// changes that set and rebuilds the whole panel.
constexpr double kLineHeight = 18;
// Room for the count (22), a gap (2) and the chevron (10); a change here has to keep those three
// from overlapping.
constexpr double kFoldWidth = 34;
constexpr double kRefreshSide = 18;

// Sets the font again, so the weight given here wins over the one the label was created with.
// Equal-width digits and right alignment keep the numbers of stacked rows in column.
std::shared_ptr<tk::Label> monospacedRight(std::shared_ptr<tk::Label> label,
                                           tk::FontWeight weight) {
    label->setFont(tk::Font::monospacedDigitSystem(11, weight));
    label->setAlignment(tk::TextAlignment::Right);
    label->setLineBreak(tk::LineBreak::Clip);
    return label;
}

} // namespace

// Folded is the starting state: the set holds the accounts the user has unfolded, not the folded
// ones. With nothing hidden an account counts as unfolded, whatever the set says.
bool BLStatusBarController::isAccountFolded(const BLDocument& account) const {
    return BLIntegerIn(account, "foldedHiddenCount", 0) > 0 &&
           !expandedAccounts.contains(BLStringIn(account, "id", ""));
}

void BLStatusBarController::toggleAccountFold(const std::string& accountId) {
    // An empty id could not tell one account from another, so it is not stored.
    if (accountId.empty())
        return;
    // erase returns how many entries it removed; 0 means the account was folded, so it is added as
    // unfolded.
    if (!expandedAccounts.erase(accountId))
        expandedAccounts.insert(accountId);
    // Folding changes the card's height and with it everything below and the panel itself, hence a
    // full rebuild instead of a change to one card.
    rebuildPanelContent();
}

std::shared_ptr<tk::View>
BLStatusBarController::buildFoldIndicator(bool folded, std::int64_t hiddenCount,
                                          const BLPalette& palette) const {
    auto container = std::make_shared<BLFlippedView>(tk::Rect{0, 0, kFoldWidth, 20});
    // Without a chevron image the count is still built, in the same place.
    if (tk::Image chevron = BLChevronImage(folded)) {
        auto view = tk::ImageView::make(std::move(chevron));
        view->setTintColor(palette.textTertiary);
        view->setScaling(tk::ImageScaling::ProportionallyDown);
        view->setFrame({kFoldWidth - 10, 5, 10, 10});
        container->addSubview(view);
    }
    // Unfolded, the chevron stands alone, since no window is hidden then.
    if (folded) {
        auto count = monospacedRight(label("+" + std::to_string(hiddenCount), 11,
                                           tk::FontWeight::Medium, palette.textTertiary),
                                     tk::FontWeight::Medium);
        count->setFrame({0, 3, 22, 14});
        container->addSubview(count);
    }
    return container;
}

// Columns are measured from the right edge, so they line up across rows of equal width, and the
// name gets what is left. For a width of 380 the reset text starts at 332, the percentage at 258
// and the bar at 160, leaving 150 for the name.
std::shared_ptr<tk::View> BLStatusBarController::buildDenseWindowRow(
    const BLDocument& window, const std::optional<std::string>& lineLabel, double width,
    const BLPalette& palette, bool remainingDisplay) const {
    const std::int64_t used = BLIntegerIn(window, "usedPct", 0);
    const std::int64_t remaining = BLIntegerIn(window, "remainingPct", 0);
    // The display mode changes the number and the bar's length; the colours below follow the used
    // share in both modes. At 85 used and 15 remaining, "15% left" still has the colour for 85.
    const std::int64_t shown = remainingDisplay ? remaining : used;
    const bool quiet = BLBoolIn(window, "quiet");
    // The quiet flag softens the colour below 70 percent; from 70 up the usage colour wins, though
    // a quiet row keeps its lighter weight.
    const tk::Color percentColor = used < 70 ? (quiet ? palette.textTertiary : palette.textPrimary)
                                             : BLUsageFill(used, palette);

    const double resetX = width - 48;
    const double percentX = resetX - 10 - 64;
    const double barX = percentX - 10 - 88;

    auto row = std::make_shared<BLFlippedView>(tk::Rect{0, 0, width, kLineHeight});

    const std::string text =
        lineLabel && !lineLabel->empty() ? *lineLabel : BLStringIn(window, "label", "Usage");
    auto name = label(text, 11, tk::FontWeight::Medium, palette.textSecondary);
    // The floor of 40 takes effect when the row is narrower than 270, where barX - 10 would drop
    // below it.
    name->setFrame({0, 2, std::max(barX - 10, 40.0), 14});
    row->addSubview(name);

    auto bar = std::make_shared<BLProgressBar>(tk::Rect{barX, 7, 88, 4});
    bar->setTrackColor(palette.track);
    bar->setFillColor(BLUsageFill(used, palette));
    // The cast comes before the division; with integers 37 / 100 would be 0 and the bar would stay
    // empty.
    bar->setProgress(static_cast<double>(shown) / 100);
    row->addSubview(bar);

    auto percent =
        monospacedRight(label(std::to_string(shown) + (remainingDisplay ? "% left" : "% used"), 11,
                              tk::FontWeight::Medium, percentColor),
                        quiet ? tk::FontWeight::Medium : tk::FontWeight::Semibold);
    percent->setFrame({percentX, 2, 64, 14});
    row->addSubview(percent);

    const std::string resetText = BLStringIn(window, "compactResetLabel", "");
    // Without a reset text the column stays blank and the others do not move.
    if (!resetText.empty()) {
        auto reset =
            monospacedRight(label(resetText, 11, tk::FontWeight::Regular, palette.textTertiary),
                            tk::FontWeight::Regular);
        reset->setToolTip(BLStringIn(window, "resetTooltip", ""));
        reset->setFrame({resetX, 2, 48, 14});
        row->addSubview(reset);
    }
    return row;
}

// reserveFold keeps the fold column free even for an account with nothing to fold, so that header
// lines end at the same place from account to account. The card starts with height 0 and gets its
// real frame once all rows are placed.
std::shared_ptr<BLAccountCardView>
BLStatusBarController::buildDenseAccount(const BLDocument& account, double width,
                                         const BLPalette& palette, bool remainingDisplay,
                                         bool reserveFold) {
    auto card = std::make_shared<BLAccountCardView>(tk::Rect{0, 0, width, 0});
    card->setFillColor(tk::Color::clear());
    card->setBorderColor(std::nullopt);
    card->setCornerRadius(0);
    if (BLBoolIn(account, "exhausted"))
        card->setAlphaValue(0.5);

    const std::string id = BLStringIn(account, "id", "");
    const std::int64_t hidden = BLIntegerIn(account, "foldedHiddenCount", 0);
    const bool folded = isAccountFolded(account);

    double y = 8;
    // The refresh button's room is set aside even when the account has none. For a width of 380,
    // right is 358; a fold column puts the indicator at 324 and leaves right at 318 for the text.
    double right = width - kRefreshSide - 4;
    if (BLBoolIn(account, "refreshable"))
        addRefreshToCard(*card, account, {width - kRefreshSide, y + 1, kRefreshSide, kRefreshSide},
                         palette);
    if (hidden > 0 || reserveFold) {
        right -= kFoldWidth;
        if (hidden > 0) {
            auto indicator = buildFoldIndicator(folded, hidden, palette);
            indicator->setFrameOrigin({right, y});
            card->addSubview(indicator);
        }
        right -= 6;
    }

    auto avatar = buildProviderAvatar(BLStringIn(account, "provider", "CODEX"), palette, 16);
    avatar->setFrame({0, y + 2, 16, 16});
    card->addSubview(avatar);
    double x = 24;

    auto name = label(BLStringIn(account, "name", "Account"), 13, tk::FontWeight::Semibold,
                      palette.textPrimary);
    const double nameWidth =
        std::min(std::ceil(name->fittingSize().width), std::max(right - x, 40.0));
    name->setFrame({x, y + 2, nameWidth, 16});
    card->addSubview(name);
    x += nameWidth + 6;

    // Keeps 40 points back for the subtitle: with right at 318 and x at 150 the badge is offered
    // 128, and 148 at most. With no badge, x stays put and the subtitle moves up to the name.
    if (auto badge = buildPlanBadge(BLStringIn(account, "planLabel", ""),
                                    std::min(right - x - 40, 148.0), palette)) {
        badge->setFrameOrigin({x, y + 2});
        card->addSubview(badge);
        x += badge->frame().width() + 8;
    }

    const std::string subtitle = BLStringIn(account, "subtitle", "");
    // Under 24 points of room the subtitle is left out rather than squeezed in.
    if (!subtitle.empty() && right - x >= 24) {
        auto line = label(subtitle, 12, tk::FontWeight::Regular, palette.textTertiary);
        line->setFrame({x, y + 2, right - x, 16});
        card->addSubview(line);
    }
    y += 20;

    const std::string alert = BLStringIn(account, "alert", "");
    if (!alert.empty()) {
        y += 2;
        auto line = label(alert, 11, tk::FontWeight::Regular, palette.warning);
        line->setFrame({0, y, width, 14});
        card->addSubview(line);
        y += 14;
    }
    // The rows start at 32 without an alert (8 + 20 + 4) and at 48 with one (2 + 14 more).
    y += 4;

    const BLDocument& windows = BLArrayIn(account, "windows");
    const std::int64_t resetAvailable = BLIntegerIn(account, "resetAvailable", 0);
    // Tested before the fold state, so an account with neither windows nor resets shows the box
    // even if it counts as folded. An account with resets but no windows goes on to the branches
    // below.
    if (windows.empty() && resetAvailable < 1) {
        card->addSubview(
            buildEmptyUsageBox(account, {0, y, width, 24}, 6, {8, 5, width - 16, 14}, palette));
        y += 24;
    } else if (folded) {
        const std::int64_t tightest = BLIntegerIn(account, "tightestIndex", -1);
        // The index comes from the document and is checked before use. Missing or out of range, it
        // leaves a folded account with its header and alert alone.
        if (tightest >= 0 && tightest < static_cast<std::int64_t>(windows.size())) {
            auto line = buildDenseWindowRow(BLObjectElement(windows[tightest]),
                                            BLStringIn(account, "foldedLabel", ""), width, palette,
                                            remainingDisplay);
            line->setFrameOrigin({0, y});
            card->addSubview(line);
            y += kLineHeight;
        }
    } else {
        // The gap goes between rows, not before the first: three rows take 3 * 18 + 2 * 2 = 58.
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (i > 0)
                y += 2;
            auto line = buildDenseWindowRow(BLObjectElement(windows[i]), std::nullopt, width,
                                            palette, remainingDisplay);
            line->setFrameOrigin({0, y});
            card->addSubview(line);
            y += kLineHeight;
        }
        if (resetAvailable > 0) {
            if (!windows.empty())
                y += 4;
            y = addResetRowsToCard(*card, account, y, width, palette);
        }
    }
    // The same margin of 8 below as above. Without an alert, a folded account comes to 32 + 18 + 8
    // = 58 and three open windows to 32 + 58 + 8 = 98.
    card->setFrame({0, 0, width, y + 8});

    if (hidden > 0) {
        // The controller owns the panel that holds this card, so a strong reference here would
        // keep both alive in a circle. The id is captured by value because account belongs to a
        // document that the next update may replace.
        std::weak_ptr<BLStatusBarController> weak = weak_from_this();
        card->onToggle = [weak, id] {
            // Queued, so the rebuild runs after the click has been handled, not inside it; the
            // queued step keeps the controller until it has run.
            if (auto self = weak.lock())
                tk::platform().async([self, id] { self->toggleAccountFold(id); });
        };
    }
    return card;
}

void BLStatusBarController::addFullWidthTearAtY(double y, const tk::Color& color,
                                                tk::View& view) const {
    // The mark is 4 high and centred on y, so it covers 2 points on either side of the seam.
    auto tear = std::make_shared<BLTearMarkView>(tk::Rect{0, y - 2, BLPanelWidth, 4});
    tear->setDashColor(color);
    view.addSubview(tear);
}
