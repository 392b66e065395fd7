// Panel content assembly: every rebuild makes a complete new view tree from the state document
// (header with switcher and refresh button, accounts, footer) and sizes the panel to it. Only
// the controller's user-interface state (scroll offsets, unfolded accounts, spin sessions, the
// pending provider choice) carries over.
#include <algorithm>
#include <cmath>

#include "BLStatusBarController.h"
#include "Label.h"
#include "ScrollView.h"
#include "Window.h"
#include "model/BLAccountMetrics.h"
#include "model/BLPalette.h"
#include "model/BLPanelMetrics.h"
#include "platform/BLPlatformAccess.h"
#include "views/BLAccountCardView.h"
#include "views/BLBasicViews.h"
#include "views/BLPillButton.h"

namespace {

// Rebuilds the panel from top to bottom in one pass, where each step hands its measured height to
// the next. rebuildPanelContent picks the palette, creates the root view and calls the header,
// accounts, footer and band builders in that order; the accounts area returns its visible height,
// the footer turns that into the panel height, and the bands need both. The finished tree goes to
// installPanelContent, which resizes an open panel or sets the content size of a hidden one. Two
// members link one rebuild to the next: accountsScroll, from which the old scroll offset is read,
// and the spin sessions that the refresh buttons claim while they are built.
constexpr double kAccountsTop = BLPanelHeaderHeight;
constexpr double kHeaderRowTop = 20; // the switcher and the refresh button
constexpr double kRefreshSide = 28;
constexpr double kRefreshGlyphSize = 15;
constexpr double kFooterGap = 12; // from the accounts area to the footer buttons
constexpr double kFooterButtonHeight = 28;
constexpr double kOpenAppWidth = 72;
constexpr double kQuitWidth = 56;
constexpr double kBottomMargin = 10; // below the footer buttons

// Changes the label in place and returns the same pointer, so that creating and centring fit in
// one expression.
std::shared_ptr<tk::Label> centred(std::shared_ptr<tk::Label> label) {
    label->setAlignment(tk::TextAlignment::Center);
    return label;
}

// Expects a count above zero, which buildAccountsContent checks before calling. A count of 3 gives
// "+3 more accounts in Brimlock"; 1 has its own singular wording.
std::string moreAccountsNote(std::int64_t count) {
    if (count == 1)
        return "+1 more account in Brimlock";
    return "+" + std::to_string(count) + " more accounts in Brimlock";
}

// The accounts content in a scroll view as tall as the accounts area, scrolling vertically only;
// scrolled to the offset a rebuild of an open panel keeps.
std::shared_ptr<tk::ScrollView> makeAccountsScroll(const std::shared_ptr<tk::View>& content,
                                                   double visibleHeight, double offset) {
    auto scroll =
        std::make_shared<tk::ScrollView>(tk::Rect{0, kAccountsTop, BLPanelWidth, visibleHeight});
    scroll->setScrollsHorizontally(false);
    scroll->setDocumentView(content);
    // The document view has to be set first, because the offset is a position within it.
    scroll->scrollToPoint({0, offset});
    return scroll;
}

} // namespace

// Gives a height from the document alone, before any view exists. It sizes the first frames only;
// the built views decide the final height.
double BLStatusBarController::heightForAccountsContent(const BLDocument& accounts,
                                                       std::int64_t moreAccounts) const {
    return BLHeightForAccountsContent(accounts, moreAccounts);
}

// A dense layout shows every account, while the card layout stops at BLPanelMaxCards. Accounts cut
// off here do not add to the "more accounts" note, whose number is read from moreAccounts in the
// state.
std::size_t BLStatusBarController::shownAccountCount(const BLDocument& accounts) const {
    if (BLIsDenseLayout(state))
        return accounts.size();
    return std::min<std::size_t>(accounts.size(), BLPanelMaxCards);
}

// Picks the builder by layout: cards unless the layout is dense, and within the dense layouts a
// flag that is true only for "OneLine". The caller takes the height from the returned view's
// frame, so each builder has to size its view.
std::shared_ptr<tk::View> BLStatusBarController::buildAccount(const BLDocument& account,
                                                              double width,
                                                              const BLPalette& palette,
                                                              bool remainingDisplay) {
    if (!BLIsDenseLayout(state))
        return buildAccountCard(account, width, palette, remainingDisplay);
    return buildDenseAccount(account, width, palette, remainingDisplay,
                             BLLayoutName(state) == "OneLine");
}

void BLStatusBarController::rebuildPanelContent() {
    // An opened panel starts at the top; an open one keeps its scroll position.
    double savedOffset = 0;
    // Has to run before the build, since addAccountsArea resets accountsScroll. If the last build
    // needed no scrolling, the lock yields null and the offset stays 0.
    if (isPanelVisible()) {
        if (auto scroll = accountsScroll.lock())
            savedOffset = scroll->documentVisibleRect().minY();
    }

    // Resolved once and passed on, so that the palette, the root view and the panel window agree
    // on dark or light within one rebuild.
    const bool dark = BLResolveDarkTheme(state);
    const BLPalette palette = BLPaletteFor(dark, BLPrefersHighContrast());
    const tk::Color tearColor = palette.textTertiary.withAlpha(0.8);
    const tk::Color bandColor = palette.textPrimary.withAlpha(dark ? 0.07 : 0.05);

    // A first size from the estimate; the built views give the final one.
    const double estimate = heightForAccountsContent(BLArrayIn(state, "accounts"),
                                                     BLIntegerIn(state, "moreAccounts", 0));
    auto root = std::make_shared<BLFillView>(
        tk::Rect{0, 0, BLPanelWidth, kAccountsTop + estimate + BLPanelFooterHeight});
    root->setFillColor(palette.background);
    root->setCornerRadius(BLPanelCornerRadius);
    root->setAutoresizes(false);

    if (panel)
        panel->setFocusRingColor(BLFocusRingColor(palette));
    double accountsHeight = 0;
    double panelHeight = 0;
    // The build runs inside collectSpinSessions because trackSpinOfRefresh keeps a session only
    // while one is being collected. A refresh button built outside this call would lose its spin
    // at the next rebuild.
    collectSpinSessions([&] {
        addPanelHeader(*root, palette);
        accountsHeight = addAccountsArea(*root, palette, tearColor, savedOffset);
        panelHeight = addPanelFooter(*root, palette, accountsHeight);
        addPanelBands(*root, accountsHeight, panelHeight, bandColor, tearColor);
    });

    // Replaces the provisional height. With an accounts area 300 points high, the footer adds a 12
    // point gap, 28 for the buttons and 10 below them, so the panel is kAccountsTop + 350 high.
    root->setFrame({0, 0, BLPanelWidth, panelHeight});
    root->setAppearanceDark(dark);
    // Must be set before installPanelContent, which reads it; togglePanel later places the panel
    // with the same size through placementInput.
    panelSize = {BLPanelWidth, panelHeight};
    installPanelContent(root, dark);
}

void BLStatusBarController::addPanelHeader(tk::View& root, const BLPalette& palette) {
    const bool refreshBusy = BLBoolIn(state, "refreshBusy");
    auto refresh = BLPillButton::refreshButtonWithGlyphSize(
        kRefreshGlyphSize, palette, shared_from_this(), &BLStatusBarController::refreshClicked);
    // Aligned to the right side margin by subtracting both the margin and the button's own width
    // from the panel width.
    refresh->setFrame({BLPanelWidth - BLPanelSideMargin - kRefreshSide, kHeaderRowTop, kRefreshSide,
                       kRefreshSide});
    // A running refresh disables the button even when the state says refreshing is enabled, so a
    // second click cannot start another one.
    refresh->setEnabled(BLBoolIn(state, "refreshEnabled") && !refreshBusy);
    refresh->setToolTip("Refresh");
    refresh->setAccessible({tk::AccessibleRole::Button, "Refresh"});
    refresh->setIdentifier("refresh");
    // The key is the same in every rebuild, so the new button finds the session of the one it
    // replaces and goes on from the same start time. The returned settle time is not needed here.
    trackSpinOfRefresh(*refresh, BLHeaderRefreshKey, refreshBusy);

    const BLDocument& filters = BLArrayIn(state, "providerFilters");
    // With one filter or none there is nothing to choose, so no switcher is built. Both references
    // are then cleared so that they do not point to the switcher of an earlier tree.
    if (filters.size() > 1) {
        auto switcher = buildProviderSwitcher(filters, BLStringIn(state, "selectedProvider", ""),
                                              BLSwitcherRoom, palette);
        switcher->setFrameOrigin({BLPanelSideMargin, kHeaderRowTop});
        root.addSubview(switcher);
    } else {
        providerIndicator.reset();
        providerScroll.reset();
    }
    root.addSubview(refresh);
}

// Returns the height the area takes up in the panel, which is less than the content height when
// the accounts scroll. The footer and the bands are placed by this value.
double BLStatusBarController::addAccountsArea(tk::View& root, const BLPalette& palette,
                                              const tk::Color& tearColor, double savedOffset) {
    // Cleared first, so that the two paths without a scroll view leave no reference for the next
    // rebuild to read an offset from.
    accountsScroll.reset();
    const BLDocument& accounts = BLArrayIn(state, "accounts");
    if (accounts.empty()) {
        root.addSubview(buildEmptyAccountsState(palette));
        return BLPanelEmptyAccountsHeight;
    }

    auto content = buildAccountsContent(accounts, palette, tearColor);
    const double contentHeight = content->frame().height();
    // The limit comes from the room on the screen, so the same accounts may fit on one display and
    // scroll on another.
    const double limit = BLAccountsHeightLimit(panelHeightLimit());
    const double visibleHeight = BLAccountsVisibleHeight(contentHeight, limit);
    root.setFrame({0, 0, BLPanelWidth, kAccountsTop + visibleHeight + BLPanelFooterHeight});
    // Content that fits goes straight into the root and is itself moved below the header.
    // Otherwise it keeps its origin at zero, and the scroll view holds the position below the
    // header.
    if (!BLAccountsAreaScrolls(contentHeight, limit)) {
        content->setFrameOrigin({0, kAccountsTop});
        root.addSubview(content);
        return visibleHeight;
    }
    auto scroll = makeAccountsScroll(content, visibleHeight, savedOffset);
    root.addSubview(scroll);
    accountsScroll = scroll;
    return visibleHeight;
}

// Stacks the account views by a running y, each as high as its builder made it. Accounts of 60, 80
// and 60 points start at 0, 60 and 140, get dividers at 60 and 140, and leave y at 200 for the
// note.
std::shared_ptr<tk::View> BLStatusBarController::buildAccountsContent(const BLDocument& accounts,
                                                                      const BLPalette& palette,
                                                                      const tk::Color& tearColor) {
    const std::int64_t moreAccounts = BLIntegerIn(state, "moreAccounts", 0);
    const std::size_t shown = shownAccountCount(accounts);
    const bool remainingDisplay = BLIsRemainingDisplayMode(state);
    auto content = std::make_shared<BLFlippedView>(
        tk::Rect{0, 0, BLPanelWidth, heightForAccountsContent(accounts, moreAccounts)});
    content->setWantsLayer(true);

    double y = 0;
    std::vector<double> dividers;
    for (std::size_t i = 0; i < shown; ++i) {
        auto view = buildAccount(BLObjectElement(accounts[i]), BLPanelContentWidth, palette,
                                 remainingDisplay);
        // Only position and width are imposed here; the height is the one the view came with.
        view->setFrame({BLPanelSideMargin, y, BLPanelContentWidth, view->frame().height()});
        content->addSubview(view);
        y += view->frame().height();
        // Dividers stand between neighbours only, so there is none after the last account.
        if (i + 1 < shown)
            dividers.push_back(y);
    }
    // Added after all the account views, because the next account begins at the very y of the
    // line.
    for (double divider : dividers)
        addFullWidthTearAtY(divider, tearColor, *content);

    // Zero or a negative number gives no note and no gap.
    if (moreAccounts > 0) {
        y += BLMoreAccountsNoteGap;
        auto note = label(moreAccountsNote(moreAccounts), 11, tk::FontWeight::Regular,
                          palette.textTertiary);
        note->setFrame({BLPanelSideMargin, y, BLPanelContentWidth, BLMoreAccountsNoteHeight});
        content->addSubview(note);
        y += BLMoreAccountsNoteHeight;
    }
    // Replaces the estimated height with the measured one, and keeps it at 1 point or more even if
    // nothing took up any room.
    content->setFrame({0, 0, BLPanelWidth, std::max(y, 1.0)});
    return content;
}

std::shared_ptr<tk::View>
BLStatusBarController::buildEmptyAccountsState(const BLPalette& palette) const {
    constexpr double height = BLPanelEmptyAccountsHeight;
    auto empty = std::make_shared<BLFlippedView>(
        tk::Rect{BLPanelSideMargin, kAccountsTop, BLPanelContentWidth, height});
    auto title = centred(
        label(std::string("No usage data yet"), 16, tk::FontWeight::Semibold, palette.textPrimary));
    // The texts are placed around the middle of the area. The title covers 28 to 6 points above it
    // and the hint starts 4 points above it, which leaves 2 points between them; the hint's 36
    // points have room for two wrapped lines.
    title->setFrame({0, height / 2 - 28, BLPanelContentWidth, 22});
    auto hint = centred(label(std::string("Add an account in Brimlock to show live usage here."),
                              12, tk::FontWeight::Regular, palette.textSecondary));
    hint->setLineBreak(tk::LineBreak::WordWrap);
    hint->setMaximumNumberOfLines(2);
    hint->setFrame({20, height / 2 - 4, BLPanelContentWidth - 40, 36});
    empty->addSubview(title);
    empty->addSubview(hint);
    return empty;
}

// Puts both buttons on one row under the accounts area, at opposite side margins, and returns the
// height of the whole panel, measured from the lower edge of the quit button.
double BLStatusBarController::addPanelFooter(tk::View& root, const BLPalette& palette,
                                             double accountsHeight) {
    const double top = kAccountsTop + accountsHeight + kFooterGap;
    auto openApp =
        BLPillButton::buttonWithTitle(std::string("Open app"), BLPillStylePlain, palette,
                                      shared_from_this(), &BLStatusBarController::openHideClicked);
    openApp->setFgColor(palette.accent);
    openApp->setIdentifier("open-app");
    openApp->setFrame({BLPanelSideMargin, top, kOpenAppWidth, kFooterButtonHeight});
    root.addSubview(openApp);
    auto quit =
        BLPillButton::buttonWithTitle(std::string("Quit"), BLPillStyleMuted, palette,
                                      shared_from_this(), &BLStatusBarController::quitClicked);
    quit->setIdentifier("quit");
    quit->setFrame(
        {BLPanelWidth - BLPanelSideMargin - kQuitWidth, top, kQuitWidth, kFooterButtonHeight});
    root.addSubview(quit);
    return quit->frame().maxY() + kBottomMargin;
}

// Runs last, because the footer band fills whatever lies between the end of the accounts area and
// the panel height that the footer returned.
void BLStatusBarController::addPanelBands(tk::View& root, double accountsHeight, double panelHeight,
                                          const tk::Color& bandColor,
                                          const tk::Color& tearColor) const {
    const double accountsBottom = kAccountsTop + accountsHeight;
    auto headerBand = std::make_shared<BLFillView>(tk::Rect{0, 0, BLPanelWidth, kAccountsTop});
    headerBand->setFillColor(bandColor);
    auto footerBand = std::make_shared<BLFillView>(
        tk::Rect{0, accountsBottom, BLPanelWidth, panelHeight - accountsBottom});
    footerBand->setFillColor(bandColor);
    // Inserted below the views already in the root, so that the tint lies behind the buttons and
    // the switcher. The two bands do not overlap, so their order between themselves does not
    // matter.
    root.addSubviewBelow(headerBand, nullptr);
    root.addSubviewBelow(footerBand, nullptr);
    addFullWidthTearAtY(kAccountsTop, tearColor, root);
    addFullWidthTearAtY(accountsBottom, tearColor, root);
}

void BLStatusBarController::installPanelContent(const std::shared_ptr<tk::View>& root, bool dark) {
    // Without a panel window the tree is dropped, but panelSize has already been updated.
    if (!panel)
        return;
    panel->setContentView(root);
    configurePanelAppearance(dark);
    // An open panel is resized from its top edge so that it does not jump. A hidden one needs only
    // its size, as togglePanel positions it before showing it.
    if (panel->isVisible())
        resizeOpenPanel(panelSize.height);
    else
        panel->setContentSize(panelSize);
}
