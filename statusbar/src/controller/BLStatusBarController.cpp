// Construction, teardown and destruction of the controller, the lifecycle operations and the
// acceptance of state documents.
#include "BLStatusBarController.h"

#include "Platform.h"
#include "Window.h"
#include "views/BLProviderLogo.h"

namespace {

// The panel's first frame; content and placement size and move it before it shows.
constexpr tk::Rect kPanelContentRect{0, 0, 420, 200};

} // namespace

std::shared_ptr<BLStatusBarController> BLStatusBarController::initWithRefresh(
    bl_statusbar_refresh_cb refresh, bl_statusbar_show_cb show, bl_statusbar_open_hide_cb openHide,
    bl_statusbar_quit_cb quit, bl_statusbar_select_provider_cb selectProvider,
    bl_statusbar_refresh_account_cb refreshAccount) {
    std::shared_ptr<BLStatusBarController> controller(new BLStatusBarController());
    controller->onRefresh = refresh;
    controller->onShow = show;
    controller->onOpenHide = openHide;
    controller->onQuit = quit;
    controller->onSelectProvider = selectProvider;
    controller->onRefreshAccount = refreshAccount;
    controller->state = BLDocument::object();
    controller->expandedAccounts.clear();
    controller->spinSessions.clear();
    controller->panelSize = {420, 200};
    controller->construct();
    return controller;
}

void BLStatusBarController::construct() {
    tk::Desktop& desktop = tk::platform().desktop;
    statusItem = desktop.createStatusItem();
    statusItem->setImage(BLMenuBarMoonImage());
    // The button refers to the controller weakly: the status item must not keep it alive.
    std::weak_ptr<BLStatusBarController> weak = weak_from_this();
    statusItem->setAction([weak] {
        if (auto self = weak.lock())
            self->togglePanel();
    });
    statusItem->setToolTip("Brimlock");

    panel = desktop.createPanel(kPanelContentRect);
    panel->setLevel(tk::levels::popUpMenu);
}

BLStatusBarController::~BLStatusBarController() {
    // Late work may be the last owner; it runs on the UI thread like everything else here.
    stopDismissMonitoring();
    if (panel)
        panel->orderOut();
    if (statusItem)
        statusItem->removeFromStatusBar();
}

bool BLStatusBarController::isPanelVisible() const {
    return panel && panel->isVisible();
}

void BLStatusBarController::updateWithJSONString(const std::optional<std::string>& json) {
    state = BLAcceptStateDocument(json ? std::string_view(*json) : std::string_view("{}"),
                                  pendingProviderSelection);
    if (statusItem)
        statusItem->setToolTip(BLStatusItemTooltip(state));
    // A hidden panel is rebuilt when it is next opened.
    if (!isPanelVisible())
        return;
    rebuildPanelContent();
    demoteApplicationWindowsKeepingPanelFront();
}

bool BLStatusBarController::offerDocument(std::optional<std::string> text) {
    return pendingDocument.put(std::move(text));
}

void BLStatusBarController::applyOfferedDocument() {
    if (auto document = pendingDocument.take())
        updateWithJSONString(*document);
}

void BLStatusBarController::refreshClicked(tk::Control*) {
    if (onRefresh)
        onRefresh();
}

void BLStatusBarController::dispose() {
    ++providerSelectionGeneration;
    onRefresh = nullptr;
    onShow = nullptr;
    onOpenHide = nullptr;
    onQuit = nullptr;
    onSelectProvider = nullptr;
    onRefreshAccount = nullptr;
    pendingProviderSelection.reset();
    closePanel();
    if (statusItem) {
        statusItem->removeFromStatusBar();
        statusItem.reset();
    }
}
