// Panel content assembly: every rebuild makes a complete new view tree from the state document
// (header with switcher and refresh button, accounts, footer) and sizes the panel to it. Only
// the controller's user-interface state (scroll offsets, unfolded accounts, spin sessions, the
// pending provider choice) carries over.
#include <algorithm>
#include <cmath>

#include "BLAccountCardView.h"
#include "BLAccountMetrics.h"
#include "BLBasicViews.h"
#include "BLPalette.h"
#include "BLPanelMetrics.h"
#include "BLPillButton.h"
#include "BLStatusBarController.h"
#include "Label.h"
#include "ScrollView.h"
#include "Window.h"

namespace {

// Turns the current state document into the panel's view tree and its size. rebuildPanelContent
// starts from an estimated height, builds the header, then stacks the account views and replaces
// the estimate with their real heights; footer, bands and tear lines are placed from that result,
// so the order matters. The account views come from buildAccount, which picks the card or the
// dense builder by layout. The finished tree goes into the panel last, if there is one.
constexpr double kAccountsTop = BLPanelHeaderHeight;

std::shared_ptr<tk::Label> centred(std::shared_ptr<tk::Label> label) {
    label->setAlignment(tk::TextAlignment::Center);
    return label;
}

} // namespace

double BLStatusBarController::heightForAccountsContent(const BLDocument& accounts,
                                                       std::int64_t moreAccounts) const {
    return BLHeightForAccountsContent(accounts, moreAccounts);
}

// Dense layouts show every account, the card layout at most BLPanelMaxCards. The "more accounts"
// note does not count what is cut here; its number comes from the document's moreAccounts.
std::size_t BLStatusBarController::shownAccountCount(const BLDocument& accounts) const {
    if (BLIsDenseLayout(state))
        return accounts.size();
    return std::min<std::size_t>(accounts.size(), BLPanelMaxCards);
}

std::shared_ptr<tk::View> BLStatusBarController::buildAccount(const BLDocument& account,
                                                              double width,
                                                              const BLPalette& palette,
                                                              bool remainingDisplay) {
    if (!BLIsDenseLayout(state))
        return buildAccountCard(account, width, palette, remainingDisplay);
    // The OneLine layout asks each account to reserve the fold column, so foldable and plain
    // accounts line up.
    return buildDenseAccount(account, width, palette, remainingDisplay,
                             BLLayoutName(state) == "OneLine");
}

// Also works with the panel hidden or absent: the tree is built and panelSize stored all the same.
// The controller must be held by a shared_ptr, since shared_from_this throws otherwise.
void BLStatusBarController::rebuildPanelContent() {
    // 1. An opened panel starts at the top; an open one keeps its scroll position.
    double savedOffset = 0;
    // Read before accountsScroll is reset further down. The pointer is weak and may be empty when
    // the last build did not scroll; the offset is then 0.
    if (isPanelVisible()) {
        if (auto scroll = accountsScroll.lock())
            savedOffset = scroll->documentVisibleRect().minY();
    }

    // 2-3.
    const bool dark = BLResolveDarkTheme(state);
    const BLPalette palette = BLPaletteForDark(dark);
    const tk::Color tearColor = palette.textTertiary.withAlpha(0.8);
    const tk::Color bandColor = palette.textPrimary.withAlpha(dark ? 0.07 : 0.05);
    // These refer into state, so nothing called during the rebuild may replace the document.
    const BLDocument& accounts = BLArrayIn(state, "accounts");
    const BLDocument& filters = BLArrayIn(state, "providerFilters");
    const std::int64_t moreAccounts = BLIntegerIn(state, "moreAccounts", 0);
    // With a single filter there is nothing to switch between.
    const bool showSwitcher = filters.size() > 1;

    // 4-5. A first size from the estimate; the built views give the final one. The accounts
    // area is no taller than the screen leaves it, so the whole panel stays in view.
    const double accountsLimit = BLAccountsHeightLimit(panelHeightLimit());
    const double estimate = heightForAccountsContent(accounts, moreAccounts);
    double visibleHeight = BLAccountsVisibleHeight(estimate, accountsLimit);
    double panelHeight = kAccountsTop + visibleHeight + BLPanelFooterHeight;
    auto root = std::make_shared<BLFillView>(tk::Rect{0, 0, BLPanelWidth, panelHeight});
    root->setFillColor(palette.background);
    root->setCornerRadius(BLPanelCornerRadius);
    root->setAutoresizes(false);

    // 6-9. Header.
    builtSpinSessions.emplace();
    const bool refreshBusy = BLBoolIn(state, "refreshBusy");
    auto refresh = BLPillButton::refreshButtonWithGlyphSize(15, palette, shared_from_this(),
                                                            &BLStatusBarController::refreshClicked);
    refresh->setFrame({BLPanelWidth - BLPanelSideMargin - 28, 20, 28, 28});
    // A running refresh disables the button even if the document says it is enabled.
    refresh->setEnabled(BLBoolIn(state, "refreshEnabled") && !refreshBusy);
    refresh->setToolTip("Refresh");
    trackSpinOfRefresh(*refresh, BLHeaderRefreshKey, refreshBusy);

    std::shared_ptr<tk::View> switcher;
    if (showSwitcher) {
        switcher = buildProviderSwitcher(filters, BLStringIn(state, "selectedProvider", ""),
                                         BLSwitcherRoom, palette);
        switcher->setFrameOrigin({BLPanelSideMargin, 20});
        root->addSubview(switcher);
    } else {
        // Lets go of the views of an earlier switcher; the indicator is a strong reference and
        // would keep its old view alive.
        providerIndicator.reset();
        providerScroll.reset();
    }
    root->addSubview(refresh);

    // 10-11. Accounts area.
    accountsScroll.reset();
    if (!accounts.empty()) {
        const std::size_t shown = shownAccountCount(accounts);
        const bool remainingDisplay = BLIsRemainingDisplayMode(state);
        auto content = std::make_shared<BLFlippedView>(tk::Rect{0, 0, BLPanelWidth, estimate});
        content->setWantsLayer(true);

        double y = 0;
        // The seams are collected first and drawn after the loop, so each tear line lies over both
        // neighbours. Accounts of 98 and 58 give one divider at 98, covering 96 to 100, and none
        // after the last.
        std::vector<double> dividers;
        for (std::size_t i = 0; i < shown; ++i) {
            auto view = buildAccount(BLObjectElement(accounts[i]), BLPanelContentWidth, palette,
                                     remainingDisplay);
            // Keeps the height the builder worked out and sets only position and width.
            view->setFrame({BLPanelSideMargin, y, BLPanelContentWidth, view->frame().height()});
            content->addSubview(view);
            y += view->frame().height();
            if (i + 1 < shown)
                dividers.push_back(y);
        }
        for (double divider : dividers)
            addFullWidthTearAtY(divider, tearColor, *content);

        if (moreAccounts > 0) {
            // The note adds 12 + 16 = 28: accounts ending at 156 give a content height of 184.
            y += 12;
            const std::string note = moreAccounts == 1 ? std::string("+1 more account in Brimlock")
                                                       : "+" + std::to_string(moreAccounts) +
                                                             " more accounts in Brimlock";
            auto line = label(note, 11, tk::FontWeight::Regular, palette.textTertiary);
            line->setFrame({BLPanelSideMargin, y, BLPanelContentWidth, 16});
            content->addSubview(line);
            y += 16;
        }

        // At least 1, so accounts whose views have no height do not leave an empty area.
        const double contentHeight = std::max(y, 1.0);
        content->setFrame({0, 0, BLPanelWidth, contentHeight});
        // From here on the real height replaces the estimate. Everything below the accounts is
        // placed from visibleHeight, so this has to come before the footer.
        visibleHeight = BLAccountsVisibleHeight(contentHeight, accountsLimit);
        panelHeight = kAccountsTop + visibleHeight + BLPanelFooterHeight;
        root->setFrame({0, 0, BLPanelWidth, panelHeight});

        // Uses the same height and limit as visibleHeight above, so the choice to scroll and the
        // size of the area rest on the same numbers.
        if (BLAccountsAreaScrolls(contentHeight, accountsLimit)) {
            auto scroll = std::make_shared<tk::ScrollView>(
                tk::Rect{0, kAccountsTop, BLPanelWidth, visibleHeight});
            scroll->setDrawsBackground(false);
            scroll->setHasVerticalScroller(true);
            scroll->setHasHorizontalScroller(false);
            scroll->setAutohidesScrollers(true);
            scroll->setScrollsHorizontally(false);
            scroll->setDocumentView(content);
            // Needs the document view in place, as the offset is a position within it. For a panel
            // that is only being opened it is 0.
            scroll->scrollToPoint({0, savedOffset});
            root->addSubview(scroll);
            // Kept as a weak reference; the view tree owns the scroll view.
            accountsScroll = scroll;
        } else {
            content->setFrameOrigin({0, kAccountsTop});
            root->addSubview(content);
        }
    } else {
        // In this branch visibleHeight is still the one from the estimate, while the box uses
        // BLPanelEmptyAccountsHeight. The height estimated for an empty list has to match that
        // constant for the footer to follow directly below.
        auto empty = std::make_shared<BLFlippedView>(tk::Rect{
            BLPanelSideMargin, kAccountsTop, BLPanelContentWidth, BLPanelEmptyAccountsHeight});
        auto title = centred(label(std::string("No usage data yet"), 16, tk::FontWeight::Semibold,
                                   palette.textPrimary));
        title->setFrame({0, BLPanelEmptyAccountsHeight / 2 - 28, BLPanelContentWidth, 22});
        auto hint =
            centred(label(std::string("Add an account in Brimlock to show live usage here."), 12,
                          tk::FontWeight::Regular, palette.textSecondary));
        hint->setLineBreak(tk::LineBreak::WordWrap);
        hint->setMaximumNumberOfLines(2);
        hint->setFrame({20, BLPanelEmptyAccountsHeight / 2 - 4, BLPanelContentWidth - 40, 36});
        empty->addSubview(title);
        empty->addSubview(hint);
        root->addSubview(empty);
    }

    // 12-15. Footer.
    const double footerTop = kAccountsTop + visibleHeight + 12;
    auto openApp =
        BLPillButton::buttonWithTitle(std::string("Open app"), BLPillStylePlain, palette,
                                      shared_from_this(), &BLStatusBarController::openHideClicked);
    openApp->setFgColor(palette.accent);
    openApp->setFrame({BLPanelSideMargin, footerTop, 72, 28});
    root->addSubview(openApp);
    auto quit =
        BLPillButton::buttonWithTitle(std::string("Quit"), BLPillStyleMuted, palette,
                                      shared_from_this(), &BLStatusBarController::quitClicked);
    quit->setFrame({BLPanelWidth - BLPanelSideMargin - 56, footerTop, 56, 28});
    root->addSubview(quit);
    // Measured from the buttons and not from BLPanelFooterHeight: 12 above, 28 for the button and
    // 10 below make a footer of 50 points.
    panelHeight = quit->frame().maxY() + 10;

    // 16-17. Bands behind everything (the footer band ends up at the very back), tear lines on
    // top.
    auto headerBand = std::make_shared<BLFillView>(tk::Rect{0, 0, BLPanelWidth, kAccountsTop});
    headerBand->setFillColor(bandColor);
    // Fills what is left under the accounts area, so it needs the panel height just computed from
    // the quit button.
    auto footerBand = std::make_shared<BLFillView>(tk::Rect{
        0, kAccountsTop + visibleHeight, BLPanelWidth, panelHeight - kAccountsTop - visibleHeight});
    footerBand->setFillColor(bandColor);
    root->addSubviewBelow(headerBand, nullptr);
    root->addSubviewBelow(footerBand, nullptr);
    // Added after the bands and the content so that the lines show over both edges.
    addFullWidthTearAtY(kAccountsTop, tearColor, *root);
    addFullWidthTearAtY(kAccountsTop + visibleHeight, tearColor, *root);

    // 18-20.
    root->setFrame({0, 0, BLPanelWidth, panelHeight});
    root->setAppearanceDark(dark);
    panelSize = {BLPanelWidth, panelHeight};
    // Done before the check for a panel, so the sessions carry over even when there is no window.
    // The reset marks the build as finished.
    spinSessions = std::move(*builtSpinSessions);
    builtSpinSessions.reset();

    // 21-22. While open the top edge stays put, so a growing panel extends downward.
    if (!panel)
        return;
    panel->setContentView(root);
    configurePanelAppearance(dark);
    // A visible panel is resized through resizeOpenPanel, which deals with its place on screen; a
    // hidden one needs just its content size.
    if (panel->isVisible()) {
        resizeOpenPanel(panelHeight);
    } else {
        panel->setContentSize({BLPanelWidth, panelHeight});
    }
}
