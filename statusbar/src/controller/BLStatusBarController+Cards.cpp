// Account cards: the card layout's builder and the pieces the compact layouts reuse (labels,
// provider avatar, plan badge, reset rows, the account refresh button).
#include <algorithm>
#include <cmath>

#include "BLStatusBarController.h"
#include "ImageView.h"
#include "Label.h"
#include "model/BLAccountMetrics.h"
#include "model/BLPalette.h"
#include "model/BLPanelMetrics.h"
#include "model/BLProviderMarks.h"
#include "views/BLAccountCardView.h"
#include "views/BLBasicViews.h"
#include "views/BLPillButton.h"
#include "views/BLProviderLogo.h"

namespace {

// Type sizes.
constexpr double kTitleFontSize = 14;
constexpr double kTextFontSize = 11;
constexpr double kBadgeFontSize = 10;

// The header: the provider mark, the title with the plan badge after it, the status line below
// them, and the refresh button at the top right. The rows' dimensions are in BLAccountMetrics.h.
constexpr double kCardTopInset = 12;
// The mark occupies y 12 to 32, beside both text lines, and the text column at 28 leaves 8 points
// after it.
constexpr double kAvatarSize = 20;
constexpr double kTextColumnX = 28;
// The 18-point button plus a 4-point gap, taken off the text width when the account can be
// refreshed.
constexpr double kRefreshReserve = 22;
constexpr double kMinTextWidth = 40;
constexpr double kTitleHeight = 16;
constexpr double kBadgeGap = 6;
constexpr double kBadgeDrop = 1; // below the title's top
// Directly under the title: 12 + 16 = 28. Changing the top inset or the title height means
// changing this too.
constexpr double kStatusLineTop = 28;
constexpr double kTextLineHeight = 14; // a line of 11-point text: the status line, a row's texts
// Centres the 18-point button on the title line: 11 + 9 and 12 + 8 both give 20.
constexpr double kRefreshTop = 11;
constexpr double kRefreshSide = 18;
constexpr double kRefreshGlyphSize = 12;

// The plan badge: its text between two insets on a capsule.
constexpr double kBadgeHeight = 16;
constexpr double kBadgeInsetX = 8; // on both sides
constexpr double kBadgeFillAlpha = 0.16;

// A row: the title at the left, the value right-aligned after a gap; both keep a least width.
constexpr double kTitleValueGap = 8;
constexpr double kMinRowTitleWidth = 48;
constexpr double kMinRowValueWidth = 48;
// What the value must leave free: 48 + 8 = 56 points.
constexpr double kValueColumnReserve = kMinRowTitleWidth + kTitleValueGap;
// The text line ends at 14, so the bar starts 4 points below it.
constexpr double kUsageBarTop = 18;
constexpr double kUsageBarHeight = 4;
constexpr double kResetTextTop = 1;

// The box in place of rows: its text inset on both sides.
constexpr double kEmptyBoxRadius = 10;
constexpr double kEmptyTextInsetX = 12;
constexpr double kEmptyTextTop = 8;
constexpr double kEmptyTextHeight = 16;

// An exhausted account is drawn at half strength.
constexpr double kExhaustedAlpha = 0.5;

// The right-hand text's width in a row: its fitted width, never more than the row leaves.
double rightColumnWidth(const tk::Label& label, double rowWidth) {
    // Rounded up so that a fractional width does not cut the last glyph, and at least 1 so that an
    // empty value still gets a positive width.
    const double fitted = std::max(std::ceil(label.fittingSize().width), 1.0);
    // In a 300-point row the value may take up to 300 - 56 = 244 points. In a 90-point row the
    // limit would be 34, so the 48-point minimum replaces it.
    return std::min(fitted, std::max(rowWidth - kValueColumnReserve, kMinRowValueWidth));
}

// Turns a label made by label() into a value column, changing it in place and returning the same
// object. The font has to be final here because addTitleAndValue measures the label afterwards.
std::shared_ptr<tk::Label> rightAligned(std::shared_ptr<tk::Label> label, const tk::Font& font,
                                        std::string tooltip) {
    label->setFont(font);
    label->setAlignment(tk::TextAlignment::Right);
    // Replaces the tail truncation set by label(), so an overlong value is cut without an
    // ellipsis.
    label->setLineBreak(tk::LineBreak::Clip);
    // Edits a copy of the existing description, which keeps the role and name that label() set.
    // The tooltip is copied into it first and moved into setToolTip last; the other order would
    // leave the description with a moved-from string.
    tk::Accessible described = label->accessible();
    described.description = tooltip;
    label->setAccessible(std::move(described));
    label->setToolTip(std::move(tooltip));
    return label;
}

// One line of a row: the value right-aligned in the width it needs, the title in what is left
// (never under kMinRowTitleWidth).
void addTitleAndValue(tk::View& row, const std::shared_ptr<tk::Label>& title,
                      const std::shared_ptr<tk::Label>& value, double y, double width) {
    // The value is measured first because the title gets the remainder. With a width of 300 and a
    // value of 91, the value starts at 209 and the title is 300 - 91 - 8 = 201 wide.
    const double valueWidth = rightColumnWidth(*value, width);
    value->setFrame({width - valueWidth, y, valueWidth, kTextLineHeight});
    title->setFrame(
        {0, y, std::max(width - valueWidth - kTitleValueGap, kMinRowTitleWidth), kTextLineHeight});
    row.addSubview(title);
    row.addSubview(value);
}

} // namespace

// Makes a single-line label without a frame, which the caller must set. A missing text becomes an
// empty string. The accessible name is taken from the text at this moment, so a later change of
// text would need a new one.
std::shared_ptr<tk::Label> BLStatusBarController::label(const std::optional<std::string>& text,
                                                        double fontSize, tk::FontWeight weight,
                                                        const tk::Color& color) const {
    auto label = tk::Label::make(text.value_or(std::string()));
    label->setFont(tk::Font::system(fontSize, weight));
    label->setTextColor(color);
    label->setLineBreak(tk::LineBreak::TruncateTail);
    label->setMaximumNumberOfLines(1);
    label->setAccessible({tk::AccessibleRole::Text, label->text()});
    return label;
}

// Both layouts use this box with their own sizes. The frame is in the card's coordinates, while
// textFrame is relative to the box because the label becomes the box's subview.
std::shared_ptr<BLFillView>
BLStatusBarController::buildEmptyUsageBox(const BLDocument& account, const tk::Rect& frame,
                                          double cornerRadius, const tk::Rect& textFrame,
                                          const BLPalette& palette) const {
    auto box = std::make_shared<BLFillView>(frame);
    box->setFillColor(palette.track);
    box->setCornerRadius(cornerRadius);
    auto text = label(BLStringIn(account, "emptyLabel", "No usage data yet"), kTextFontSize,
                      tk::FontWeight::Regular, palette.textSecondary);
    text->setFrame(textFrame);
    box->addSubview(text);
    return box;
}

// The card layout asks for this height before any row exists, so the result has to agree with the
// positions that addCardRows later gives the rows.
double BLStatusBarController::heightForAccount(const BLDocument& account) const {
    return BLHeightForAccount(account);
}

// The bare card for both layouts, with no fill, border or rounding. The card layout passes its
// final height; the compact layout passes 0 and sets the frame once its lines are placed.
std::shared_ptr<BLAccountCardView>
BLStatusBarController::buildAccountContainer(const BLDocument& account, double width,
                                             double height) const {
    auto card = std::make_shared<BLAccountCardView>(tk::Rect{0, 0, width, height});
    card->setFillColor(tk::Color::clear());
    card->setBorderColor(std::nullopt);
    card->setCornerRadius(0);
    if (BLBoolIn(account, "exhausted"))
        card->setAlphaValue(kExhaustedAlpha);
    return card;
}

// Sets what assistive technology reads for the card as a group. The name is a parameter because
// the card layout uses the account's \"title\" and the compact layout its \"name\".
void BLStatusBarController::describeAccount(BLAccountCardView& card, const BLDocument& account,
                                            const std::string& name) const {
    tk::Accessible group{tk::AccessibleRole::Group, name};
    // An account with no hidden lines is left without an expanded state, since it has nothing to
    // unfold.
    if (BLIntegerIn(account, "foldedHiddenCount", 0) > 0) {
        group.expandable = true;
        group.expanded = !isAccountFolded(account);
    }
    card.setAccessible(std::move(group));
    card.setIdentifier("account:" + BLStringIn(account, "id", ""));
}

// The accessible value is the percentage itself, while the bar's progress is a fraction: 45 is
// reported here as 45 and drawn as 0.45.
void BLStatusBarController::describeUsageBar(tk::View& bar, const std::string& windowName,
                                             std::int64_t shownPct) const {
    // The empty braces leave the description blank; the number after them is the value.
    bar.setAccessible(
        {tk::AccessibleRole::ProgressBar, windowName, {}, static_cast<double>(shownPct)});
}

// Returns a square of the requested size with the mark centred in it. The mark is scaled per
// provider: at size 20 a scale of 0.8 gives a 16-point mark with a 2-point margin on each side.
std::shared_ptr<tk::View> BLStatusBarController::buildProviderAvatar(const std::string& provider,
                                                                     const BLPalette& palette,
                                                                     double size) const {
    auto avatar = std::make_shared<BLFlippedView>(tk::Rect{0, 0, size, size});
    const double markSize = size * BLProviderIconScale(provider);
    const tk::Color color = BLProviderAccent(provider, palette);
    tk::Image image = BLProviderLogoImage(provider, color, markSize);
    // Without an image the empty square is returned instead of null, so callers can place it
    // unchecked and the text column stays where it is.
    if (!image)
        return avatar;
    auto mark = tk::ImageView::make(std::move(image));
    mark->setFrame({(size - markSize) / 2, (size - markSize) / 2, markSize, markSize});
    mark->setScaling(tk::ImageScaling::ProportionallyUpOrDown);
    avatar->addSubview(mark);
    return avatar;
}

// Returns null when there is no text or when maxWidth leaves nothing between the two insets, that
// is at 16 points or less, negative widths included. Callers must check for null and set the
// origin; the size is already final.
std::shared_ptr<BLFillView> BLStatusBarController::buildPlanBadge(const std::string& text,
                                                                  double maxWidth,
                                                                  const BLPalette& palette) const {
    if (text.empty() || maxWidth <= 2 * kBadgeInsetX)
        return nullptr;
    auto title = label(text, kBadgeFontSize, tk::FontWeight::Semibold, palette.accent);
    title->setAlignment(tk::TextAlignment::Center);
    // The badge may be narrower than its text, so the tooltip carries the full plan name.
    title->setToolTip(text);
    const tk::Size fitted = title->fittingSize();
    const double labelHeight = std::ceil(fitted.height);
    // A text measuring 30.4 points gives 31 + 16 = 47. If maxWidth is smaller, it wins and the
    // label truncates.
    const double width = std::min(std::ceil(fitted.width) + 2 * kBadgeInsetX, maxWidth);
    // Centred vertically on whole points: a 13-point label starts at floor(1.5) = 1.
    title->setFrame({kBadgeInsetX, std::floor((kBadgeHeight - labelHeight) / 2),
                     width - 2 * kBadgeInsetX, labelHeight});

    auto badge = std::make_shared<BLFillView>(tk::Rect{0, 0, width, kBadgeHeight});
    badge->setFillColor(palette.accent.withAlpha(kBadgeFillAlpha));
    // Half the height as radius makes the ends semicircles.
    badge->setCornerRadius(kBadgeHeight / 2);
    badge->addSubview(title);
    return badge;
}

// Builds one usage window of the card layout: name and value on the first line, the bar below. The
// caller sets the position. remainingDisplay switches the number, its suffix and the bar's length
// together, but not the colour.
std::shared_ptr<tk::View> BLStatusBarController::buildUsageWindowRow(const BLDocument& window,
                                                                     double width,
                                                                     const BLPalette& palette,
                                                                     bool remainingDisplay) const {
    const std::int64_t used = BLIntegerIn(window, "usedPct", 0);
    // Read from the document rather than computed as 100 minus the used share, so the two numbers
    // are shown as the host sent them.
    const std::int64_t left = BLIntegerIn(window, "remainingPct", 0);
    const std::string resetText = BLStringIn(window, "resetLabel", "\u2014");
    // The colour follows the used share in both modes. With 80 used and 20 left, the remaining
    // display reads \"20% left\" and fills a fifth of the bar, yet takes the colour for 80.
    const tk::Color fill = BLUsageFill(used, palette);
    const std::int64_t shown = remainingDisplay ? left : used;
    const std::string percent = std::to_string(shown) + (remainingDisplay ? "% left" : "% used");

    auto row = std::make_shared<BLFlippedView>(tk::Rect{0, 0, width, BLCardWindowRowHeight});
    row->setWantsLayer(true);

    auto right = rightAligned(
        label(percent + " \u00b7 " + resetText, kTextFontSize, tk::FontWeight::Medium, fill),
        tk::Font::monospacedDigitSystem(kTextFontSize, tk::FontWeight::Medium),
        BLStringIn(window, "resetTooltip", ""));
    auto name = label(BLStringIn(window, "label", "Usage"), kTextFontSize, tk::FontWeight::Medium,
                      palette.textSecondary);
    addTitleAndValue(*row, name, right, 0, width);

    auto bar = std::make_shared<BLProgressBar>(tk::Rect{0, kUsageBarTop, width, kUsageBarHeight});
    bar->setTrackColor(palette.track);
    bar->setFillColor(fill);
    // The cast makes this a floating-point division; in integers 45 / 100 would be 0.
    bar->setProgress(static_cast<double>(shown) / 100);
    // Uses the name label's text, so the bar is announced with the same name that is shown above
    // it, fallback included.
    describeUsageBar(*bar, name->text(), shown);
    row->addSubview(bar);
    return row;
}

// The summary line for banked resets. It does not look at resetAvailable, so callers decide
// whether the row belongs on the card.
std::shared_ptr<tk::View>
BLStatusBarController::buildResetCreditsRow(const BLDocument& account, double width,
                                            const BLPalette& palette) const {
    const tk::Color color = BLBoolIn(account, "resetUrgent") ? palette.warning : palette.resetReady;
    auto row = std::make_shared<BLFlippedView>(tk::Rect{0, 0, width, BLCardResetRowHeight});
    row->setWantsLayer(true);

    auto right =
        rightAligned(label(BLStringIn(account, "resetLabel", "Reset available"), kTextFontSize,
                           tk::FontWeight::Medium, color),
                     tk::Font::monospacedDigitSystem(kTextFontSize, tk::FontWeight::Medium),
                     BLStringIn(account, "resetTooltip", ""));
    auto name =
        label(std::string("Reset"), kTextFontSize, tk::FontWeight::Medium, palette.textSecondary);
    addTitleAndValue(*row, name, right, kResetTextTop, width);
    return row;
}

// One credit below the summary. Regular weight and the tertiary colour keep it subordinate, unless
// this credit is marked urgent; that flag is separate from the account's \"resetUrgent\".
std::shared_ptr<tk::View>
BLStatusBarController::buildResetCreditRow(const BLDocument& credit, double width,
                                           const BLPalette& palette) const {
    const tk::Color color = BLBoolIn(credit, "urgent") ? palette.warning : palette.textTertiary;
    auto row = std::make_shared<BLFlippedView>(tk::Rect{0, 0, width, BLCardResetRowHeight});

    auto right = rightAligned(
        label(BLStringIn(credit, "label", ""), kTextFontSize, tk::FontWeight::Regular, color),
        tk::Font::monospacedDigitSystem(kTextFontSize, tk::FontWeight::Regular),
        BLStringIn(credit, "tooltip", ""));
    auto title = label(BLStringIn(credit, "title", "Banked reset"), kTextFontSize,
                       tk::FontWeight::Regular, palette.textTertiary);
    addTitleAndValue(*row, title, right, kResetTextTop, width);
    return row;
}

// Adds the summary and the credit rows from y downwards and returns the bottom edge of the last
// one. The compact layout derives its card height from that result. With two credits, y grows by
// three row heights, the first gap and one credit gap.
double BLStatusBarController::addResetRowsToCard(tk::View& card, const BLDocument& account,
                                                 double y, double width,
                                                 const BLPalette& palette) const {
    auto summary = buildResetCreditsRow(account, width, palette);
    summary->setFrame({0, y, width, BLCardResetRowHeight});
    card.addSubview(summary);
    y += BLCardResetRowHeight;
    const BLDocument& credits = BLArrayIn(account, "resetCredits");
    // Credits past the limit are left out without a sign of it on the card. An empty list leaves
    // just the summary.
    const std::size_t shown = std::min<std::size_t>(credits.size(), BLCardMaxCreditRows);
    for (std::size_t i = 0; i < shown; ++i) {
        // The gap comes before the row, so no space trails the last one.
        y += i == 0 ? BLCardFirstCreditGap : BLCardCreditGap;
        auto row = buildResetCreditRow(BLObjectElement(credits[i]), width, palette);
        row->setFrame({0, y, width, BLCardResetRowHeight});
        card.addSubview(row);
        y += BLCardResetRowHeight;
    }
    return y;
}

// Adds the refresh button for both layouts, with the frame in the card's coordinates. Passing
// shared_from_this() requires that a shared_ptr already owns the controller, so this cannot run
// from its constructor.
void BLStatusBarController::addRefreshToCard(BLAccountCardView& card, const BLDocument& account,
                                             const tk::Rect& frame, const BLPalette& palette) {
    const bool busy = BLBoolIn(account, "busy");
    const std::string id = BLStringIn(account, "id", "");
    auto button =
        BLPillButton::refreshButtonWithGlyphSize(kRefreshGlyphSize, palette, shared_from_this(),
                                                 &BLStatusBarController::accountRefreshClicked);
    button->setCornerRadius(BLRadiusXs);
    // The buttons made here share one click method, so the account's id travels on the button.
    button->setAccountIdentifier(id);
    button->setFrame(frame);
    button->setToolTip("Refresh this account");
    button->setAccessible({tk::AccessibleRole::Button, "Refresh this account"});
    button->setIdentifier("account-refresh:" + id);
    // Keeps the button reachable by keyboard while the card has it hidden.
    button->setFocusableWhileHidden(true);
    // While a refresh is running, the button cannot start another one.
    button->setEnabled(!busy);
    card.addSubview(button);
    // The card's fields and the hold are set before syncRefreshVisibility, so that the first
    // visibility decision sees the complete state.
    card.refreshButton = button;
    card.refreshable = true;
    card.accountBusy = busy;

    card.holdRefreshFor(trackSpinOfRefresh(*button, id, busy));
    card.syncRefreshVisibility();
}

// The height is fixed first, then header and rows are laid into it. The rows start at
// BLCardHeaderHeight whatever the header contains, so the two steps share no running position.
std::shared_ptr<BLAccountCardView>
BLStatusBarController::buildAccountCard(const BLDocument& account, double width,
                                        const BLPalette& palette, bool remainingDisplay) {
    auto card = buildAccountContainer(account, width, heightForAccount(account));
    describeAccount(*card, account, BLStringIn(account, "title", "Account"));
    addCardHeader(*card, account, width, palette);
    addCardRows(*card, account, width, palette, remainingDisplay);
    return card;
}

// Shares the header's width in order: the refresh button, then the badge, then the title with what
// is left. For a refreshable 300-point card the text gets 300 - 22 - 28 = 250 points.
void BLStatusBarController::addCardHeader(BLAccountCardView& card, const BLDocument& account,
                                          double width, const BLPalette& palette) {
    auto avatar =
        buildProviderAvatar(BLStringIn(account, "provider", "CODEX"), palette, kAvatarSize);
    avatar->setFrame({0, kCardTopInset, kAvatarSize, kAvatarSize});
    card.addSubview(avatar);

    const bool busy = BLBoolIn(account, "busy");
    const bool refreshable = BLBoolIn(account, "refreshable");
    const double textWidth =
        std::max(width - (refreshable ? kRefreshReserve : 0) - kTextColumnX, kMinTextWidth);

    // Built before the title, whose limit depends on the badge's width, but placed after it,
    // because its x depends on the title's width. With 250 points of text the badge may take 250 -
    // 40 - 6 = 204, or BLMaxPlanBadgeWidth if that is less.
    auto badge = buildPlanBadge(
        BLStringIn(account, "planLabel", ""),
        std::min(std::max(textWidth - kMinTextWidth - kBadgeGap, 0.0), BLMaxPlanBadgeWidth),
        palette);
    // Without a badge the gap is dropped too, and the title may use the whole text width.
    const double badgeRoom =
        badge && badge->frame().width() > 0 ? badge->frame().width() + kBadgeGap : 0;

    auto title = label(BLStringIn(account, "title", "Account"), kTitleFontSize,
                       tk::FontWeight::Semibold, palette.textPrimary);
    // No wider than the text itself, so that the badge follows the title closely. A 90-point title
    // puts the badge at 28 + 90 + 6 = 124.
    const double titleWidth = std::min(std::ceil(title->fittingSize().width),
                                       std::max(textWidth - badgeRoom, kMinTextWidth));
    title->setFrame({kTextColumnX, kCardTopInset, titleWidth, kTitleHeight});
    card.addSubview(title);

    if (badge) {
        badge->setFrameOrigin({kTextColumnX + titleWidth + kBadgeGap, kCardTopInset + kBadgeDrop});
        card.addSubview(badge);
    }

    const std::string status = BLStringIn(account, "status", "");
    // Without a status the line is skipped, but the rows below keep their place.
    if (!status.empty()) {
        auto line = label(status, kTextFontSize, tk::FontWeight::Regular,
                          busy ? palette.textSecondary : palette.textTertiary);
        // The status line has the full text width, as the badge takes room from the title line
        // alone.
        line->setFrame({kTextColumnX, kStatusLineTop, textWidth, kTextLineHeight});
        card.addSubview(line);
    }

    if (refreshable)
        addRefreshToCard(card, account,
                         {width - kRefreshSide, kRefreshTop, kRefreshSide, kRefreshSide}, palette);
}

// Fills the card below the header. Windows and reset rows can appear together; the empty box
// appears when the account has neither.
void BLStatusBarController::addCardRows(BLAccountCardView& card, const BLDocument& account,
                                        double width, const BLPalette& palette,
                                        bool remainingDisplay) const {
    double y = BLCardHeaderHeight;
    const BLDocument& windows = BLArrayIn(account, "windows");
    const std::int64_t resetAvailable = BLIntegerIn(account, "resetAvailable", 0);
    if (!windows.empty()) {
        // Windows past the limit are not drawn, so heightForAccount has to apply the same limit.
        const std::size_t rows = std::min<std::size_t>(windows.size(), BLCardMaxWindowRows);
        for (std::size_t i = 0; i < rows; ++i) {
            auto row =
                buildUsageWindowRow(BLObjectElement(windows[i]), width, palette, remainingDisplay);
            row->setFrame({0, y, width, BLCardWindowRowHeight});
            card.addSubview(row);
            // The gap goes between rows, not after the last: three rows take three heights and two
            // gaps. y therefore ends at the last row's bottom edge.
            y += BLCardWindowRowHeight + (i + 1 < rows ? BLCardWindowRowGap : 0);
        }
    } else if (resetAvailable <= 0) {
        const tk::Rect box{0, y, width, BLCardEmptyBoxHeight};
        // Relative to the box: in a 300-point card the text is 300 - 24 = 276 points wide.
        const tk::Rect text{kEmptyTextInsetX, kEmptyTextTop, width - 2 * kEmptyTextInsetX,
                            kEmptyTextHeight};
        card.addSubview(buildEmptyUsageBox(account, box, kEmptyBoxRadius, text, palette));
    }

    if (resetAvailable > 0) {
        // Separates the reset rows from the windows. Without windows they start directly at the
        // header's end.
        if (!windows.empty())
            y += BLCardWindowRowGap;
        // The returned position is not needed, since the card's height was set beforehand.
        addResetRowsToCard(card, account, y, width, palette);
    }
}
