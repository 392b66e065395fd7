// The one object behind a status panel handle: it owns the status item, the panel window, the
// current state document and the user-interface state that survives rebuilds of the panel.
// Every operation runs on the UI thread. Operations are split by concern into
// BLStatusBarController+<Concern>.cpp; add a concern's declarations in its own block below.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "../include/brimlock_statusbar.h"
#include "BLSpin.h"
#include "BLStateDocument.h"
#include "Geometry.h"
#include "Platform.h"

namespace tk {
class Control;
class ScrollView;
class StatusItem;
class Window;
} // namespace tk

class BLFillView;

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

    // ---- State document (BLStatusBarController+State.cpp) ----
    // Applies a state document; no text (or text that is not UTF-8) stands for "{}".
    void updateWithJSONString(const std::optional<std::string>& json);

    // ---- Window placement and dismissal (BLStatusBarController+Window.cpp) ----
    void togglePanel(tk::Control* sender);
    void closePanel(const void* sender);
    void stopDismissMonitoring();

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

private:
    BLStatusBarController() = default;
    void construct();
};
