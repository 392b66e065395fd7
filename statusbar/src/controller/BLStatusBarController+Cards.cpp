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

constexpr double kCardTopInset = 12;
constexpr double kCardHeaderBottom = 44;
constexpr double kTextColumnX = 28;
constexpr double kRefreshReserve = 22;
constexpr double kMinTextWidth = 40;
constexpr double kBadgeGap = 6;
constexpr double kWindowRowHeight = 22;
constexpr double kWindowRowGap = 6;
constexpr int kMaxWindowRows = 3;
constexpr int kMaxCreditRows = 4;

// The right-hand text's width in a row: its fitted width, never more than the row leaves.
double rightColumnWidth(const tk::Label& label, double rowWidth) {
    const double fitted = std::max(std::ceil(label.fittingSize().width), 1.0);
    return std::min(fitted, std::max(rowWidth - 56, 48.0));
}

std::shared_ptr<tk::Label> rightAligned(std::shared_ptr<tk::Label> label, const tk::Font& font,
                                        std::string tooltip) {
    label->setFont(font);
    label->setAlignment(tk::TextAlignment::Right);
    label->setLineBreak(tk::LineBreak::Clip);
    tk::Accessible described = label->accessible();
    described.description = tooltip;
    label->setAccessible(std::move(described));
    label->setToolTip(std::move(tooltip));
    return label;
}

// One line of a row: the value right-aligned in the width it needs, the title in what is left
// (never under 48 points).
void addTitleAndValue(tk::View& row, const std::shared_ptr<tk::Label>& title,
                      const std::shared_ptr<tk::Label>& value, double y, double width) {
    const double valueWidth = rightColumnWidth(*value, width);
    value->setFrame({width - valueWidth, y, valueWidth, 14});
    title->setFrame({0, y, std::max(width - valueWidth - 8, 48.0), 14});
    row.addSubview(title);
    row.addSubview(value);
}

} // namespace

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

std::shared_ptr<BLFillView>
BLStatusBarController::buildEmptyUsageBox(const BLDocument& account, const tk::Rect& frame,
                                          double cornerRadius, const tk::Rect& textFrame,
                                          const BLPalette& palette) const {
    auto box = std::make_shared<BLFillView>(frame);
    box->setFillColor(palette.track);
    box->setCornerRadius(cornerRadius);
    auto text = label(BLStringIn(account, "emptyLabel", "No usage data yet"), 11,
                      tk::FontWeight::Regular, palette.textSecondary);
    text->setFrame(textFrame);
    box->addSubview(text);
    return box;
}

double BLStatusBarController::heightForAccount(const BLDocument& account) const {
    return BLHeightForAccount(account);
}

std::shared_ptr<BLAccountCardView>
BLStatusBarController::buildAccountContainer(const BLDocument& account, double width,
                                             double height) const {
    auto card = std::make_shared<BLAccountCardView>(tk::Rect{0, 0, width, height});
    card->setFillColor(tk::Color::clear());
    card->setBorderColor(std::nullopt);
    card->setCornerRadius(0);
    if (BLBoolIn(account, "exhausted"))
        card->setAlphaValue(0.5);
    return card;
}

void BLStatusBarController::describeAccount(BLAccountCardView& card, const BLDocument& account,
                                            const std::string& name) const {
    tk::Accessible group{tk::AccessibleRole::Group, name};
    if (BLIntegerIn(account, "foldedHiddenCount", 0) > 0) {
        group.expandable = true;
        group.expanded = !isAccountFolded(account);
    }
    card.setAccessible(std::move(group));
    card.setIdentifier("account:" + BLStringIn(account, "id", ""));
}

void BLStatusBarController::describeUsageBar(tk::View& bar, const std::string& windowName,
                                             std::int64_t shownPct) const {
    bar.setAccessible(
        {tk::AccessibleRole::ProgressBar, windowName, {}, static_cast<double>(shownPct)});
}

std::shared_ptr<tk::View> BLStatusBarController::buildProviderAvatar(const std::string& provider,
                                                                     const BLPalette& palette,
                                                                     double size) const {
    auto avatar = std::make_shared<BLFlippedView>(tk::Rect{0, 0, size, size});
    const double markSize = size * BLProviderIconScale(provider);
    const tk::Color color = BLProviderAccent(provider, palette);
    tk::Image image = BLProviderLogoImage(provider, color, markSize);
    if (!image)
        return avatar;
    auto mark = tk::ImageView::make(std::move(image));
    mark->setFrame({(size - markSize) / 2, (size - markSize) / 2, markSize, markSize});
    mark->setScaling(tk::ImageScaling::ProportionallyUpOrDown);
    avatar->addSubview(mark);
    return avatar;
}

std::shared_ptr<BLFillView> BLStatusBarController::buildPlanBadge(const std::string& text,
                                                                  double maxWidth,
                                                                  const BLPalette& palette) const {
    if (text.empty() || maxWidth <= 16)
        return nullptr;
    auto title = label(text, 10, tk::FontWeight::Semibold, palette.accent);
    title->setAlignment(tk::TextAlignment::Center);
    title->setToolTip(text);
    const tk::Size fitted = title->fittingSize();
    const double labelHeight = std::ceil(fitted.height);
    const double width = std::min(std::ceil(fitted.width) + 16, maxWidth);
    title->setFrame({8, std::floor((16 - labelHeight) / 2), width - 16, labelHeight});

    auto badge = std::make_shared<BLFillView>(tk::Rect{0, 0, width, 16});
    badge->setFillColor(palette.accent.withAlpha(0.16));
    badge->setCornerRadius(8);
    badge->addSubview(title);
    return badge;
}

std::shared_ptr<tk::View> BLStatusBarController::buildUsageWindowRow(const BLDocument& window,
                                                                     double width,
                                                                     const BLPalette& palette,
                                                                     bool remainingDisplay) const {
    const std::int64_t used = BLIntegerIn(window, "usedPct", 0);
    const std::int64_t left = BLIntegerIn(window, "remainingPct", 0);
    const std::string resetText = BLStringIn(window, "resetLabel", "\u2014");
    const tk::Color fill = BLUsageFill(used, palette);
    const std::int64_t shown = remainingDisplay ? left : used;
    const std::string percent = std::to_string(shown) + (remainingDisplay ? "% left" : "% used");

    auto row = std::make_shared<BLFlippedView>(tk::Rect{0, 0, width, kWindowRowHeight});
    row->setWantsLayer(true);

    auto right =
        rightAligned(label(percent + " \u00b7 " + resetText, 11, tk::FontWeight::Medium, fill),
                     tk::Font::monospacedDigitSystem(11, tk::FontWeight::Medium),
                     BLStringIn(window, "resetTooltip", ""));
    auto name = label(BLStringIn(window, "label", "Usage"), 11, tk::FontWeight::Medium,
                      palette.textSecondary);
    addTitleAndValue(*row, name, right, 0, width);

    auto bar = std::make_shared<BLProgressBar>(tk::Rect{0, 18, width, 4});
    bar->setTrackColor(palette.track);
    bar->setFillColor(fill);
    bar->setProgress(static_cast<double>(shown) / 100);
    describeUsageBar(*bar, name->text(), shown);
    row->addSubview(bar);
    return row;
}

std::shared_ptr<tk::View>
BLStatusBarController::buildResetCreditsRow(const BLDocument& account, double width,
                                            const BLPalette& palette) const {
    const tk::Color color = BLBoolIn(account, "resetUrgent") ? palette.warning : palette.resetReady;
    auto row = std::make_shared<BLFlippedView>(tk::Rect{0, 0, width, 16});
    row->setWantsLayer(true);

    auto right = rightAligned(label(BLStringIn(account, "resetLabel", "Reset available"), 11,
                                    tk::FontWeight::Medium, color),
                              tk::Font::monospacedDigitSystem(11, tk::FontWeight::Medium),
                              BLStringIn(account, "resetTooltip", ""));
    auto name = label(std::string("Reset"), 11, tk::FontWeight::Medium, palette.textSecondary);
    addTitleAndValue(*row, name, right, 1, width);
    return row;
}

std::shared_ptr<tk::View>
BLStatusBarController::buildResetCreditRow(const BLDocument& credit, double width,
                                           const BLPalette& palette) const {
    const tk::Color color = BLBoolIn(credit, "urgent") ? palette.warning : palette.textTertiary;
    auto row = std::make_shared<BLFlippedView>(tk::Rect{0, 0, width, 16});

    auto right =
        rightAligned(label(BLStringIn(credit, "label", ""), 11, tk::FontWeight::Regular, color),
                     tk::Font::monospacedDigitSystem(11, tk::FontWeight::Regular),
                     BLStringIn(credit, "tooltip", ""));
    auto title = label(BLStringIn(credit, "title", "Banked reset"), 11, tk::FontWeight::Regular,
                       palette.textTertiary);
    addTitleAndValue(*row, title, right, 1, width);
    return row;
}

double BLStatusBarController::addResetRowsToCard(tk::View& card, const BLDocument& account,
                                                 double y, double width,
                                                 const BLPalette& palette) const {
    auto summary = buildResetCreditsRow(account, width, palette);
    summary->setFrame({0, y, width, 16});
    card.addSubview(summary);
    y += 16;
    const BLDocument& credits = BLArrayIn(account, "resetCredits");
    const std::size_t shown = std::min<std::size_t>(credits.size(), kMaxCreditRows);
    for (std::size_t i = 0; i < shown; ++i) {
        y += i == 0 ? 4 : 2;
        auto row = buildResetCreditRow(BLObjectElement(credits[i]), width, palette);
        row->setFrame({0, y, width, 16});
        card.addSubview(row);
        y += 16;
    }
    return y;
}

void BLStatusBarController::addRefreshToCard(BLAccountCardView& card, const BLDocument& account,
                                             const tk::Rect& frame, const BLPalette& palette) {
    const bool busy = BLBoolIn(account, "busy");
    const std::string id = BLStringIn(account, "id", "");
    auto button = BLPillButton::refreshButtonWithGlyphSize(
        12, palette, shared_from_this(), &BLStatusBarController::accountRefreshClicked);
    button->setCornerRadius(BLRadiusXs);
    button->setAccountIdentifier(id);
    button->setFrame(frame);
    button->setToolTip("Refresh this account");
    button->setAccessible({tk::AccessibleRole::Button, "Refresh this account"});
    button->setIdentifier("account-refresh:" + id);
    button->setFocusableWhileHidden(true);
    button->setEnabled(!busy);
    card.addSubview(button);
    card.refreshButton = button;
    card.refreshable = true;
    card.accountBusy = busy;

    card.holdRefreshFor(trackSpinOfRefresh(*button, id, busy));
    card.syncRefreshVisibility();
}

std::shared_ptr<BLAccountCardView>
BLStatusBarController::buildAccountCard(const BLDocument& account, double width,
                                        const BLPalette& palette, bool remainingDisplay) {
    auto card = buildAccountContainer(account, width, heightForAccount(account));
    describeAccount(*card, account, BLStringIn(account, "title", "Account"));
    addCardHeader(*card, account, width, palette);
    addCardRows(*card, account, width, palette, remainingDisplay);
    return card;
}

void BLStatusBarController::addCardHeader(BLAccountCardView& card, const BLDocument& account,
                                          double width, const BLPalette& palette) {
    auto avatar = buildProviderAvatar(BLStringIn(account, "provider", "CODEX"), palette, 20);
    avatar->setFrame({0, kCardTopInset, 20, 20});
    card.addSubview(avatar);

    const bool busy = BLBoolIn(account, "busy");
    const bool refreshable = BLBoolIn(account, "refreshable");
    const double textWidth =
        std::max(width - (refreshable ? kRefreshReserve : 0) - kTextColumnX, kMinTextWidth);

    auto badge = buildPlanBadge(
        BLStringIn(account, "planLabel", ""),
        std::min(std::max(textWidth - 40 - kBadgeGap, 0.0), BLMaxPlanBadgeWidth), palette);
    const double badgeRoom =
        badge && badge->frame().width() > 0 ? badge->frame().width() + kBadgeGap : 0;

    auto title = label(BLStringIn(account, "title", "Account"), 14, tk::FontWeight::Semibold,
                       palette.textPrimary);
    const double titleWidth = std::min(std::ceil(title->fittingSize().width),
                                       std::max(textWidth - badgeRoom, kMinTextWidth));
    title->setFrame({kTextColumnX, kCardTopInset, titleWidth, 16});
    card.addSubview(title);

    if (badge) {
        badge->setFrameOrigin({kTextColumnX + titleWidth + kBadgeGap, kCardTopInset + 1});
        card.addSubview(badge);
    }

    const std::string status = BLStringIn(account, "status", "");
    if (!status.empty()) {
        auto line = label(status, 11, tk::FontWeight::Regular,
                          busy ? palette.textSecondary : palette.textTertiary);
        line->setFrame({kTextColumnX, 28, textWidth, 14});
        card.addSubview(line);
    }

    if (refreshable)
        addRefreshToCard(card, account, {width - 18, 11, 18, 18}, palette);
}

void BLStatusBarController::addCardRows(BLAccountCardView& card, const BLDocument& account,
                                        double width, const BLPalette& palette,
                                        bool remainingDisplay) const {
    double y = kCardHeaderBottom;
    const BLDocument& windows = BLArrayIn(account, "windows");
    const std::int64_t resetAvailable = BLIntegerIn(account, "resetAvailable", 0);
    if (!windows.empty()) {
        const std::size_t rows = std::min<std::size_t>(windows.size(), kMaxWindowRows);
        for (std::size_t i = 0; i < rows; ++i) {
            auto row =
                buildUsageWindowRow(BLObjectElement(windows[i]), width, palette, remainingDisplay);
            row->setFrame({0, y, width, kWindowRowHeight});
            card.addSubview(row);
            y += kWindowRowHeight + (i + 1 < rows ? kWindowRowGap : 0);
        }
    } else if (resetAvailable <= 0) {
        card.addSubview(
            buildEmptyUsageBox(account, {0, y, width, 32}, 10, {12, 8, width - 24, 16}, palette));
    }

    if (resetAvailable > 0) {
        if (!windows.empty())
            y += kWindowRowGap;
        addResetRowsToCard(card, account, y, width, palette);
    }
}
