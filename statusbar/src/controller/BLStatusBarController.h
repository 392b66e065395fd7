// The one object behind a status panel handle: it owns the status item, the panel window, the
// current state document and the user-interface state that survives rebuilds of the panel.
// Every operation runs on the UI thread. Operations are split by concern into
// BLStatusBarController+<Concern>.cpp; add a concern's declarations in its own block below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Color.h"
#include "Font.h"
#include "Geometry.h"
#include "Platform.h"
#include "brimlock_statusbar.h"
#include "model/BLPanelPlacement.h"
#include "model/BLPendingDocument.h"
#include "model/BLSpin.h"
#include "model/BLStateDocument.h"

namespace tk {
class Control;
class ScrollView;
class StatusItem;
class Window;
} // namespace tk

class BLAccountCardView;
class BLFillView;
struct BLPalette;

namespace tk {
class Label;
class View;
} // namespace tk
class BLPillButton;

class BLStatusBarController : public std::enable_shared_from_this<BLStatusBarController> {
public:
    // Construction with the six host callbacks, in the order of bl_statusbar_create; runs on
    // the UI thread. Builds the status item and the hidden panel; builds no content.
    static std::shared_ptr<BLStatusBarController>
    initWithRefresh(bl_statusbar_refresh_cb onRefresh, bl_statusbar_show_cb onShow,
                    bl_statusbar_open_hide_cb onOpenHide, bl_statusbar_quit_cb onQuit,
                    bl_statusbar_select_provider_cb onSelectProvider,
                    bl_statusbar_refresh_account_cb onRefreshAccount);
    // Destruction: stops dismissal monitoring, orders the panel out and removes a status item
    // still in the status bar. Runs on the UI thread (the entry points make sure of it).
    ~BLStatusBarController();
    BLStatusBarController(const BLStatusBarController&) = delete;
    BLStatusBarController& operator=(const BLStatusBarController&) = delete;

    // ---- Lifecycle (BLStatusBarController.cpp) ----
    bool isPanelVisible() const;
    // The header refresh button's action: reports onRefresh, nothing else.
    void refreshClicked(tk::Control* sender);
    // The teardown of bl_statusbar_dispose before the host's reference is released.
    void dispose();
    // Applies a state document; no text (or text that is not UTF-8) stands for "{}".
    void updateWithJSONString(const std::optional<std::string>& json);
    // Any thread: makes text the document waiting for the UI thread; true when none was waiting,
    // so the caller queues the apply step.
    bool offerDocument(std::optional<std::string> text);
    // The UI thread's apply step: applies the waiting document, if there is one.
    void applyOfferedDocument();

    // ---- Refresh spin (BLStatusBarController+Spin.cpp) ----
    // Starts, continues or settles a refresh button's spin from the session under key (none
    // remembered for an empty key); returns the seconds a settle still runs, 0 when none does.
    double trackSpinOfRefresh(BLPillButton& button, const std::string& key, bool busy);
    // Action of the per-account refresh buttons: reports the sender's account identifier.
    void accountRefreshClicked(tk::Control* sender);
    // Runs build as one rebuild of the panel's refresh buttons: the sessions they track become
    // the kept ones, and those no rebuilt button claimed are forgotten.
    void collectSpinSessions(const std::function<void()>& build);

    // ---- Window placement and dismissal (BLStatusBarController+Window.cpp) ----
    // The status item's action: opens a hidden panel, closes a shown one.
    void togglePanel();
    void closePanel();
    void stopDismissMonitoring();
    void positionPanelUnderStatusItem();
    // What placement reads: the status item's button, the screens and the mouse, panelSize.
    BLPlacementInput placementInput() const;
    // The tallest panel the screen can show whole: beside the status item for a panel about to
    // open, below its top edge for an open one.
    double panelHeightLimit() const;
    // Gives an open panel a new height: its top edge and x stay unless that would leave the
    // screen's visible area.
    void resizeOpenPanel(double height);
    void configurePanelAppearance(bool dark);
    void demoteApplicationWindowsKeepingPanelFront();
    void openHideClicked(tk::Control* sender);
    void quitClicked(tk::Control* sender);
    void startDismissMonitoring();
    bool eventIsInsideStatusButton(const tk::MouseEvent& event) const;
    bool eventIsInsidePanel(const tk::MouseEvent& event) const;

    // ---- Content assembly (BLStatusBarController+Content.cpp) ----
    // Builds a fresh view tree for the state document, installs it and sizes the panel.
    void rebuildPanelContent();
    double heightForAccountsContent(const BLDocument& accounts, std::int64_t moreAccounts) const;
    std::size_t shownAccountCount(const BLDocument& accounts) const;
    std::shared_ptr<tk::View> buildAccount(const BLDocument& account, double width,
                                           const BLPalette& palette, bool remainingDisplay);
    // The steps of rebuildPanelContent, top to bottom and in stacking order.
    // Header (0 to 60): the switcher when there is more than one filter, the refresh button
    // above it at the right with its spin registered.
    void addPanelHeader(tk::View& root, const BLPalette& palette);
    // Accounts area from y 60: the accounts, scrolling when the screen or the 690-point cap
    // leaves them less room than they need, or the empty state; sets accountsScroll only when
    // it scrolls. Returns the area's visible height.
    double addAccountsArea(tk::View& root, const BLPalette& palette, const tk::Color& tearColor,
                           double savedOffset);
    // Every shown account stacked at the side margin with tear lines between them, then the
    // further-accounts note; as tall as what it holds (at least 1 point).
    std::shared_ptr<tk::View> buildAccountsContent(const BLDocument& accounts,
                                                   const BLPalette& palette,
                                                   const tk::Color& tearColor);
    // The two-line "No usage data yet" block, 96 high at the top of the accounts area.
    std::shared_ptr<tk::View> buildEmptyAccountsState(const BLPalette& palette) const;
    // "Open app" and "Quit" 12 below the accounts area; returns the panel height, 10 below them.
    double addPanelFooter(tk::View& root, const BLPalette& palette, double accountsHeight);
    // The header and footer bands behind everything (the footer band at the very back) and the
    // tear lines at both edges of the accounts area on top.
    void addPanelBands(tk::View& root, double accountsHeight, double panelHeight,
                       const tk::Color& bandColor, const tk::Color& tearColor) const;
    // Makes root the panel's content: an open panel keeps its top edge, a hidden one only takes
    // the new size (it is placed when shown).
    void installPanelContent(const std::shared_ptr<tk::View>& root, bool dark);

    // ---- Provider switcher (BLStatusBarController+Switcher.cpp) ----
    std::shared_ptr<tk::View> buildProviderSwitcher(const BLDocument& filters,
                                                    const std::string& selected, double width,
                                                    const BLPalette& palette);
    void providerFilterClicked(tk::Control* sender);

    // ---- Account cards (BLStatusBarController+Cards.cpp) ----
    std::shared_ptr<tk::Label> label(const std::optional<std::string>& text, double fontSize,
                                     tk::FontWeight weight, const tk::Color& color) const;
    // The box shown in place of usage rows when an account has none (cards and compact rows);
    // `textFrame` is in the box's coordinates.
    std::shared_ptr<BLFillView> buildEmptyUsageBox(const BLDocument& account, const tk::Rect& frame,
                                                   double cornerRadius, const tk::Rect& textFrame,
                                                   const BLPalette& palette) const;
    double heightForAccount(const BLDocument& account) const;
    // The container every account is built in, cards and compact rows alike: clear, borderless,
    // square, and dimmed to half when the account is exhausted.
    std::shared_ptr<BLAccountCardView> buildAccountContainer(const BLDocument& account,
                                                             double width, double height) const;
    std::shared_ptr<BLAccountCardView> buildAccountCard(const BLDocument& account, double width,
                                                        const BLPalette& palette,
                                                        bool remainingDisplay);
    // The steps of buildAccountCard. The header, 44 high: the provider mark, the title (cut to
    // leave room for the plan badge after it), the status line below them, and the refresh
    // button at the top right of a refreshable account.
    void addCardHeader(BLAccountCardView& card, const BLDocument& account, double width,
                       const BLPalette& palette);
    // Below the header: up to three window rows, or the empty box when there are neither
    // windows nor resets; then the reset rows when resets are available.
    void addCardRows(BLAccountCardView& card, const BLDocument& account, double width,
                     const BLPalette& palette, bool remainingDisplay) const;
    std::shared_ptr<tk::View> buildProviderAvatar(const std::string& provider,
                                                  const BLPalette& palette, double size) const;
    // No badge (null) for an empty text or a largest width of 16 or less.
    std::shared_ptr<BLFillView> buildPlanBadge(const std::string& text, double maxWidth,
                                               const BLPalette& palette) const;
    std::shared_ptr<tk::View> buildUsageWindowRow(const BLDocument& window, double width,
                                                  const BLPalette& palette,
                                                  bool remainingDisplay) const;
    std::shared_ptr<tk::View> buildResetCreditsRow(const BLDocument& account, double width,
                                                   const BLPalette& palette) const;
    std::shared_ptr<tk::View> buildResetCreditRow(const BLDocument& credit, double width,
                                                  const BLPalette& palette) const;
    // The reset summary and up to four banked-reset rows, from y down; returns the y below them.
    // Cards and compact accounts share it.
    double addResetRowsToCard(tk::View& card, const BLDocument& account, double y, double width,
                              const BLPalette& palette) const;
    void addRefreshToCard(BLAccountCardView& card, const BLDocument& account, const tk::Rect& frame,
                          const BLPalette& palette);
    // What a screen reader is told of an account (a group named after it, expandable when it
    // folds) and of a usage bar (a progress bar named after its window, holding the percentage
    // shown); the account's identifier keeps the keyboard focus on it across rebuilds.
    void describeAccount(BLAccountCardView& card, const BLDocument& account,
                         const std::string& name) const;
    void describeUsageBar(tk::View& bar, const std::string& windowName,
                          std::int64_t shownPct) const;

    // ---- Compact rows and folding (BLStatusBarController+Compact.cpp) ----
    bool isAccountFolded(const BLDocument& account) const;
    void toggleAccountFold(const std::string& accountId);
    std::shared_ptr<BLAccountCardView> buildDenseAccount(const BLDocument& account, double width,
                                                         const BLPalette& palette,
                                                         bool remainingDisplay, bool reserveFold);
    // The steps of buildDenseAccount. The header row's right end, 8 from the top: the refresh
    // button, and left of it the fold column, kept in "OneLine" even for an account that cannot
    // fold; returns where the header's text must end.
    double addDenseHeaderControls(BLAccountCardView& card, const BLDocument& account, double width,
                                  const BLPalette& palette, bool reserveFold);
    // The header row's text from the left, ending at right: the provider mark, the name (cut to
    // the room left, never under 40 points), the plan badge, and the subtitle when at least 24
    // points remain for it.
    void addDenseHeaderText(BLAccountCardView& card, const BLDocument& account, double right,
                            const BLPalette& palette) const;
    // The lines from y down, exactly one of: the empty box when there is nothing to show (even
    // folded); the tightest window alone, labelled by the host, on a folded account; or every
    // window and then the reset rows. Returns the y below them.
    double addDenseWindowLines(BLAccountCardView& card, const BLDocument& account, double y,
                               double width, const BLPalette& palette, bool remainingDisplay) const;
    // A click on the card folds or unfolds the account, after the click has been handled.
    void addFoldToggle(BLAccountCardView& card, const std::string& id);
    std::shared_ptr<tk::View> buildDenseWindowRow(const BLDocument& window,
                                                  const std::optional<std::string>& label,
                                                  double width, const BLPalette& palette,
                                                  bool remainingDisplay) const;
    std::shared_ptr<tk::View> buildFoldIndicator(bool folded, std::int64_t hiddenCount,
                                                 const BLPalette& palette) const;
    void addFullWidthTearAtY(double y, const tk::Color& color, tk::View& view) const;

private:
    // Reads the state below for tests; it changes nothing.
    friend class BLStatusBarControllerProbe;

    BLStatusBarController() = default;
    void construct();
    // Moves the highlight's frame from where it is now to `to` over the slide's duration, one step
    // per display frame on the main queue. A newer click (a newer generation) takes over from
    // wherever this slide has got to; a rebuild that drops the highlight ends it.
    static void slideHighlight(const std::shared_ptr<BLStatusBarController>& controller,
                               const std::shared_ptr<BLFillView>& highlight, const tk::Rect& to,
                               std::uint64_t generation);

    // ---- Fields, in declaration order ----
    std::shared_ptr<tk::StatusItem> statusItem;
    std::shared_ptr<tk::Window> panel;
    BLDocument state = BLDocument::object();
    tk::Size panelSize{420, 200};
    tk::Observation localEventMonitor;
    tk::Observation globalEventMonitor;
    tk::Observation resignActiveObserver;
    tk::Observation becomeActiveObserver;
    tk::Observation windowBecomeKeyObserver;
    tk::Observation escapeKeyMonitor;
    bl_statusbar_refresh_cb onRefresh = nullptr;
    bl_statusbar_show_cb onShow = nullptr;
    bl_statusbar_open_hide_cb onOpenHide = nullptr;
    bl_statusbar_quit_cb onQuit = nullptr;
    bl_statusbar_select_provider_cb onSelectProvider = nullptr;
    bl_statusbar_refresh_account_cb onRefreshAccount = nullptr;
    std::shared_ptr<BLFillView> providerIndicator;
    std::uint64_t providerSelectionGeneration = 0;
    std::optional<std::string> pendingProviderSelection;
    std::set<std::string> expandedAccounts;
    std::weak_ptr<tk::ScrollView> accountsScroll;
    std::weak_ptr<tk::ScrollView> providerScroll;
    BLSpinSessionMap spinSessions;
    std::optional<BLSpinSessionMap> builtSpinSessions;
    // Not UI state: the document bl_statusbar_update has handed over and no apply step has
    // taken yet, written from host threads.
    BLPendingDocument pendingDocument;
};
