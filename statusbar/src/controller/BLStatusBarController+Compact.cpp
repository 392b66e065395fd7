// The compact layouts: one header line per account and one 18-point line per usage window;
// foldable accounts show only their tightest window until the user unfolds them.
#include <algorithm>
#include <cmath>

#include "BLStatusBarController.h"
#include "ImageView.h"
#include "Label.h"
#include "model/BLPalette.h"
#include "model/BLPanelMetrics.h"
#include "views/BLAccountCardView.h"
#include "views/BLBasicViews.h"
#include "views/BLChevronImage.h"

namespace {

// A window line: label, bar, percent and reset columns, the last three from the right.
constexpr double kLineHeight = 18;
constexpr double kLineGap = 2;
// Centres the 14-point text in the 18-point line: (18 - 14) / 2 = 2.
constexpr double kLineTextTop = 2;
constexpr double kLineTextHeight = 14;
constexpr double kResetColumnWidth = 48;
constexpr double kPercentColumnWidth = 64;
constexpr double kBarWidth = 88;
// Puts the bar's middle at 7 + 2 = 9, half the line height.
constexpr double kBarTop = 7;
constexpr double kBarHeight = 4;
constexpr double kColumnGap = 10;
constexpr double kMinLineLabelWidth = 40;

// The fold indicator: a chevron at the right, the hidden count before it.
constexpr double kFoldHeight = 20;
constexpr double kChevronSide = 10;
constexpr double kCountWidth = 22; // up to 2 points before the chevron

// An account: header row, optional alert, lines.
constexpr double kFoldWidth = 34;
constexpr double kFoldGap = 6; // between the header's text and the fold column
constexpr double kRefreshSide = 18;
constexpr double kRefreshGap = 4;   // between the header's text and the refresh button
constexpr double kAccountInset = 8; // above the header row and below the last line
constexpr double kHeaderRowHeight = 20;
constexpr double kHeaderTextTop = 2; // the mark, name, badge and subtitle in the header row
constexpr double kHeaderTextHeight = 16;
constexpr double kAvatarSize = 16;
// The 16-point mark and 8 points of space.
constexpr double kNameX = 24; // after the mark
constexpr double kNameGap = 6;
constexpr double kMinNameWidth = 40;
constexpr double kBadgeGap = 8;
constexpr double kRoomAfterBadge = 40; // of the header line, kept free by the badge
constexpr double kMinSubtitleWidth = 24;
constexpr double kAlertGap = 2;
constexpr double kAlertHeight = 14;
constexpr double kLinesGap = 4;     // between the header (or its alert) and the first line
constexpr double kResetRowsGap = 4; // between the last window line and the reset rows
constexpr double kEmptyBoxHeight = 24;
constexpr double kEmptyBoxRadius = 6;
constexpr double kEmptyTextInsetX = 8; // on both sides
constexpr double kEmptyTextTop = 5;
constexpr double kEmptyTextHeight = 14;

// Prepares a number column in place. Digits of equal width keep the figures aligned from line to
// line. The weight given here replaces the one passed to label(), and clipping replaces its
// truncation.
std::shared_ptr<tk::Label> monospacedRight(std::shared_ptr<tk::Label> label,
                                           tk::FontWeight weight) {
    label->setFont(tk::Font::monospacedDigitSystem(11, weight));
    label->setAlignment(tk::TextAlignment::Right);
    label->setLineBreak(tk::LineBreak::Clip);
    return label;
}

} // namespace

// Folded is the starting state: expandedAccounts holds the ids the user has unfolded, so an id not
// yet seen counts as folded. An account without hidden lines is not folded, whatever the set
// contains.
bool BLStatusBarController::isAccountFolded(const BLDocument& account) const {
    return BLIntegerIn(account, "foldedHiddenCount", 0) > 0 &&
           !expandedAccounts.contains(BLStringIn(account, "id", ""));
}

// Flips one account and rebuilds the panel content, because the account's height changes with its
// state. An empty id is ignored, as it could not tell one account from another.
void BLStatusBarController::toggleAccountFold(const std::string& accountId) {
    if (accountId.empty())
        return;
    // erase returns the number of ids removed; 0 means the account was folded, so its id is
    // inserted to unfold it.
    if (!expandedAccounts.erase(accountId))
        expandedAccounts.insert(accountId);
    rebuildPanelContent();
}

// Draws the fold column's content in a fixed 34 by 20 area, the same size in both states. Clicks
// are handled by the card's onToggle, not here.
std::shared_ptr<tk::View>
BLStatusBarController::buildFoldIndicator(bool folded, std::int64_t hiddenCount,
                                          const BLPalette& palette) const {
    auto container = std::make_shared<BLFlippedView>(tk::Rect{0, 0, kFoldWidth, kFoldHeight});
    // If the image is missing, the chevron is left out and the count can still appear.
    if (tk::Image chevron = BLChevronImage(folded)) {
        auto view = tk::ImageView::make(std::move(chevron));
        view->setTintColor(palette.textTertiary);
        view->setScaling(tk::ImageScaling::ProportionallyDown);
        // Against the right edge and centred vertically: x = 34 - 10 = 24, y = (20 - 10) / 2 = 5.
        view->setFrame({kFoldWidth - kChevronSide, (kFoldHeight - kChevronSide) / 2, kChevronSide,
                        kChevronSide});
        container->addSubview(view);
    }
    // An unfolded account hides nothing, so the count goes away; folded with three hidden lines it
    // reads \"+3\".
    if (folded) {
        auto count = monospacedRight(label("+" + std::to_string(hiddenCount), 11,
                                           tk::FontWeight::Medium, palette.textTertiary),
                                     tk::FontWeight::Medium);
        count->setFrame({0, 3, kCountWidth, kLineTextHeight});
        container->addSubview(count);
    }
    return container;
}

// Builds one 18-point line for a window; the caller sets its origin. The columns have fixed widths
// counted from the right edge, so they align across lines, and the label takes the remainder.
std::shared_ptr<tk::View> BLStatusBarController::buildDenseWindowRow(
    const BLDocument& window, const std::optional<std::string>& lineLabel, double width,
    const BLPalette& palette, bool remainingDisplay) const {
    const std::int64_t used = BLIntegerIn(window, "usedPct", 0);
    const std::int64_t remaining = BLIntegerIn(window, "remainingPct", 0);
    const std::int64_t shown = remainingDisplay ? remaining : used;
    const bool quiet = BLBoolIn(window, "quiet");
    // Below 70 percent used, the figure has a plain text colour, dimmer for a quiet window. From
    // 70 on the usage colour applies even to quiet ones: at 69 a quiet window is tertiary, at 70
    // it takes the fill colour.
    const tk::Color percentColor = used < 70 ? (quiet ? palette.textTertiary : palette.textPrimary)
                                             : BLUsageFill(used, palette);

    // With a width of 340, the reset column starts at 292, the percent column at 292 - 10 - 64 =
    // 218 and the bar at 218 - 10 - 88 = 120, which leaves the label 110 points.
    const double resetX = width - kResetColumnWidth;
    const double percentX = resetX - kColumnGap - kPercentColumnWidth;
    const double barX = percentX - kColumnGap - kBarWidth;

    auto row = std::make_shared<BLFlippedView>(tk::Rect{0, 0, width, kLineHeight});

    // The folded line passes its own label. A missing or empty one falls back to the window's
    // label.
    const std::string text =
        lineLabel && !lineLabel->empty() ? *lineLabel : BLStringIn(window, "label", "Usage");
    auto name = label(text, 11, tk::FontWeight::Medium, palette.textSecondary);
    name->setFrame(
        {0, kLineTextTop, std::max(barX - kColumnGap, kMinLineLabelWidth), kLineTextHeight});
    row->addSubview(name);

    auto bar = std::make_shared<BLProgressBar>(tk::Rect{barX, kBarTop, kBarWidth, kBarHeight});
    bar->setTrackColor(palette.track);
    bar->setFillColor(BLUsageFill(used, palette));
    bar->setProgress(static_cast<double>(shown) / 100);
    // Named after the window itself, even when the visible text is the folded label.
    describeUsageBar(*bar, BLStringIn(window, "label", "Usage"), shown);
    row->addSubview(bar);

    auto percent =
        monospacedRight(label(std::to_string(shown) + (remainingDisplay ? "% left" : "% used"), 11,
                              tk::FontWeight::Medium, percentColor),
                        quiet ? tk::FontWeight::Medium : tk::FontWeight::Semibold);
    percent->setFrame({percentX, kLineTextTop, kPercentColumnWidth, kLineTextHeight});
    row->addSubview(percent);

    const std::string resetText = BLStringIn(window, "compactResetLabel", "");
    // Without a reset text the column stays blank; the other columns do not shift into it.
    if (!resetText.empty()) {
        auto reset =
            monospacedRight(label(resetText, 11, tk::FontWeight::Regular, palette.textTertiary),
                            tk::FontWeight::Regular);
        reset->setToolTip(BLStringIn(window, "resetTooltip", ""));
        reset->setFrame({resetX, kLineTextTop, kResetColumnWidth, kLineTextHeight});
        row->addSubview(reset);
    }
    return row;
}

// Builds the compact card from top to bottom and learns its height on the way. Two windows and no
// alert give 8 + 20 + 4 = 32 for the first line, 70 for the end of the second and 78 for the card.
std::shared_ptr<BLAccountCardView>
BLStatusBarController::buildDenseAccount(const BLDocument& account, double width,
                                         const BLPalette& palette, bool remainingDisplay,
                                         bool reserveFold) {
    auto card = buildAccountContainer(account, width, 0);
    describeAccount(*card, account, BLStringIn(account, "name", "Account"));
    // The controls come first because they determine where the header's text has to end.
    const double right = addDenseHeaderControls(*card, account, width, palette, reserveFold);
    addDenseHeaderText(*card, account, right, palette);

    double y = kAccountInset + kHeaderRowHeight;
    const std::string alert = BLStringIn(account, "alert", "");
    // An alert moves the lines down by 2 + 14 = 16 points; without one no space is kept for it.
    if (!alert.empty()) {
        y += kAlertGap;
        auto line = label(alert, 11, tk::FontWeight::Regular, palette.warning);
        line->setFrame({0, y, width, kAlertHeight});
        card->addSubview(line);
        y += kAlertHeight;
    }
    y = addDenseWindowLines(*card, account, y + kLinesGap, width, palette, remainingDisplay);
    // Replaces the height of 0 the card was created with, adding the lower inset below the last
    // line.
    card->setFrame({0, 0, width, y + kAccountInset});

    if (BLIntegerIn(account, "foldedHiddenCount", 0) > 0)
        addFoldToggle(*card, BLStringIn(account, "id", ""));
    return card;
}

// Places the controls from the right and returns the x at which the header's text must stop. With
// a width of 340, the refresh column leaves 318, the fold column starts at 284 and the text ends
// at 278.
double BLStatusBarController::addDenseHeaderControls(BLAccountCardView& card,
                                                     const BLDocument& account, double width,
                                                     const BLPalette& palette, bool reserveFold) {
    const double y = kAccountInset;
    // The refresh column is set aside even for an account that cannot be refreshed, so the fold
    // columns line up between accounts.
    double right = width - kRefreshSide - kRefreshGap;
    if (BLBoolIn(account, "refreshable")) // a point lower, centred on the 20-point row
        addRefreshToCard(card, account, {width - kRefreshSide, y + 1, kRefreshSide, kRefreshSide},
                         palette);
    const std::int64_t hidden = BLIntegerIn(account, "foldedHiddenCount", 0);
    // reserveFold keeps the fold column empty for an account with nothing hidden, so that its text
    // ends where that of foldable accounts does.
    if (hidden <= 0 && !reserveFold)
        return right;
    right -= kFoldWidth;
    if (hidden > 0) {
        auto indicator = buildFoldIndicator(isAccountFolded(account), hidden, palette);
        indicator->setFrameOrigin({right, y});
        card.addSubview(indicator);
    }
    return right - kFoldGap;
}

// Lays out mark, name, badge and subtitle from the left, with x as the running position. With
// right at 278, an 80-point name moves x to 110, a 47-point badge moves it to 165, and the
// subtitle gets 113 points.
void BLStatusBarController::addDenseHeaderText(BLAccountCardView& card, const BLDocument& account,
                                               double right, const BLPalette& palette) const {
    const double top = kAccountInset + kHeaderTextTop;
    auto avatar =
        buildProviderAvatar(BLStringIn(account, "provider", "CODEX"), palette, kAvatarSize);
    avatar->setFrame({0, top, kAvatarSize, kAvatarSize});
    card.addSubview(avatar);
    double x = kNameX;

    auto name = label(BLStringIn(account, "name", "Account"), 13, tk::FontWeight::Semibold,
                      palette.textPrimary);
    // The name may use the whole line up to right before the badge and subtitle are considered, so
    // a long name pushes them out.
    const double nameWidth =
        std::min(std::ceil(name->fittingSize().width), std::max(right - x, kMinNameWidth));
    name->setFrame({x, top, nameWidth, kHeaderTextHeight});
    card.addSubview(name);
    x += nameWidth + kNameGap;

    // After a long name the width passed here can be zero or negative; buildPlanBadge then returns
    // null and x stays put.
    if (auto badge =
            buildPlanBadge(BLStringIn(account, "planLabel", ""),
                           std::min(right - x - kRoomAfterBadge, BLMaxPlanBadgeWidth), palette)) {
        badge->setFrameOrigin({x, top});
        card.addSubview(badge);
        x += badge->frame().width() + kBadgeGap;
    }

    const std::string subtitle = BLStringIn(account, "subtitle", "");
    // With under 24 points left the subtitle is dropped rather than shown as a stub.
    if (!subtitle.empty() && right - x >= kMinSubtitleWidth) {
        auto line = label(subtitle, 12, tk::FontWeight::Regular, palette.textTertiary);
        line->setFrame({x, top, right - x, kHeaderTextHeight});
        card.addSubview(line);
    }
}

// Adds the account's lines from y and returns the bottom edge of the last one, from which
// buildDenseAccount sets the height. An account has the empty box, its one folded line, or its
// windows followed by reset rows.
double BLStatusBarController::addDenseWindowLines(BLAccountCardView& card,
                                                  const BLDocument& account, double y, double width,
                                                  const BLPalette& palette,
                                                  bool remainingDisplay) const {
    const BLDocument& windows = BLArrayIn(account, "windows");
    const std::int64_t resetAvailable = BLIntegerIn(account, "resetAvailable", 0);
    if (windows.empty() && resetAvailable < 1) {
        const tk::Rect text{kEmptyTextInsetX, kEmptyTextTop, width - 2 * kEmptyTextInsetX,
                            kEmptyTextHeight};
        card.addSubview(buildEmptyUsageBox(account, {0, y, width, kEmptyBoxHeight}, kEmptyBoxRadius,
                                           text, palette));
        return y + kEmptyBoxHeight;
    }
    // Returns before the reset rows, so these stay hidden as well while the account is folded.
    if (isAccountFolded(account)) {
        const std::int64_t tightest = BLIntegerIn(account, "tightestIndex", -1);
        // The index comes from the document and is checked before use. A missing one defaults to
        // -1; it or an index past the end adds no line and leaves y unchanged. The cast keeps the
        // comparison signed.
        if (tightest < 0 || tightest >= static_cast<std::int64_t>(windows.size()))
            return y;
        auto line = buildDenseWindowRow(BLObjectElement(windows[tightest]),
                                        BLStringIn(account, "foldedLabel", ""), width, palette,
                                        remainingDisplay);
        line->setFrameOrigin({0, y});
        card.addSubview(line);
        return y + kLineHeight;
    }
    // Unlike the card layout, this loop has no row limit. Three lines take 3 * 18 + 2 * 2 = 58
    // points.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (i > 0)
            y += kLineGap;
        auto line = buildDenseWindowRow(BLObjectElement(windows[i]), std::nullopt, width, palette,
                                        remainingDisplay);
        line->setFrameOrigin({0, y});
        card.addSubview(line);
        y += kLineHeight;
    }
    if (resetAvailable <= 0)
        return y;
    // Without window lines the reset rows start at y itself.
    if (!windows.empty())
        y += kResetRowsGap;
    return addResetRowsToCard(card, account, y, width, palette);
}

// Connects a click on the card to toggleAccountFold. The id is captured by value, so the handler
// does not depend on the account document, which the next update may replace.
void BLStatusBarController::addFoldToggle(BLAccountCardView& card, const std::string& id) {
    // A weak reference, so the card's handler does not keep the controller alive. If the
    // controller is gone, the click does nothing.
    std::weak_ptr<BLStatusBarController> weak = weak_from_this();
    card.onToggle = [weak, id] {
        // Queued, so the rebuild runs after the click has been handled, not inside it; the
        // queued step keeps the controller until it has run.
        if (auto self = weak.lock())
            tk::platform().mainQueue.async([self, id] { self->toggleAccountFold(id); });
    };
}

// Here y is the middle of the 4-point mark: 100 covers 98 to 102. The mark starts at x 0 and has
// the panel's width, so the view passed in should start at the panel's left edge.
void BLStatusBarController::addFullWidthTearAtY(double y, const tk::Color& color,
                                                tk::View& view) const {
    auto tear = std::make_shared<BLTearMarkView>(tk::Rect{0, y - 2, BLPanelWidth, 4});
    tear->setDashColor(color);
    view.addSubview(tear);
}
