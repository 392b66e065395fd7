// The panel window: opening and closing from the status item, placement under it on the right
// screen, staying in front of the application's own windows without activating it, the
// dismissal watchers that exist exactly while the panel is shown, and the footer actions.
#include "BLStatusBarController.h"
#include "Window.h"
#include "model/BLPanelPlacement.h"

namespace {

// Runs the panel through its life on screen. togglePanel builds the content, places the window,
// shows it and starts the monitors; every way of dismissing it ends in closePanel, which hides the
// window and drops the monitors and spin sessions. The monitor callbacks hold the controller
// weakly and check that the panel is visible before acting. Placement and the height limit both
// start from placementInput, which is gathered anew at each call, so a changed desktop is taken
// into account.
constexpr double kOpenAppActivationDelay = 0.05;

// An ordinary window of the application: visible and below the status window level.
bool isOrdinaryWindow(const tk::Window& window) {
    return window.isVisible() && window.level() < tk::levels::status;
}

} // namespace

void BLStatusBarController::togglePanel() {
    if (isPanelVisible()) {
        closePanel();
        return;
    }
    if (!panel)
        return;
    // The rebuild comes first because it sets panelSize, from which the position is worked out.
    rebuildPanelContent();
    positionPanelUnderStatusItem();
    panel->orderFrontRegardless();
    demoteApplicationWindowsKeepingPanelFront();
    startDismissMonitoring();
    if (onShow)
        onShow();
}

void BLStatusBarController::closePanel() {
    if (panel)
        panel->orderOut();
    stopDismissMonitoring();
    // A reopened panel starts without old sessions: a refresh still running begins a new spin, and
    // a finished one does not settle again.
    spinSessions.clear();
}

void BLStatusBarController::positionPanelUnderStatusItem() {
    if (!panel)
        return;
    panel->setFrame(BLPanelFrame(placementInput()), true);
}

BLPlacementInput BLStatusBarController::placementInput() const {
    return BLPlacementInputFrom(tk::platform().desktop, statusItem.get(), panelSize);
}

// A closed panel is measured from where it would open, an open one from where it hangs now.
// BLPanelMaxHeight stands in when no limit or visible area can be found.
double BLStatusBarController::panelHeightLimit() const {
    const BLPlacementInput input = placementInput();
    if (!isPanelVisible())
        return BLPanelHeightLimit(input).value_or(BLPanelMaxHeight);
    // An open panel keeps its top edge: it hangs from where that edge is now.
    const tk::Rect frame = panel->frame();
    const auto visible = BLVisibleAreaAt(input, {frame.midX(), frame.midY()});
    if (!visible)
        return BLPanelMaxHeight;
    // An edge without height, placed one gap above the panel's top, takes the part of the status
    // item's lower edge.
    const tk::Rect topEdge{frame.minX(), frame.maxY() + BLPanelGapBelowStatusItem, frame.width(),
                           0};
    return BLPanelHeightLimit(topEdge, *visible);
}

void BLStatusBarController::resizeOpenPanel(double height) {
    if (!panel)
        return;
    const tk::Rect old = panel->frame();
    // Y grows upwards here, so the lower edge moves to hold the top still: with the top at 900, a
    // height of 300 puts the lower edge at 600.
    tk::Rect frame{old.minX(), old.maxY() - height, BLPanelWidth, height};
    // The visible area is looked up at the old centre, so the panel stays on the screen it is on
    // and is fitted inside it.
    if (const auto visible = BLVisibleAreaAt(placementInput(), {old.midX(), old.midY()}))
        frame = BLPanelFrameInside(frame, *visible);
    panel->setFrame(frame, true);
}

void BLStatusBarController::configurePanelAppearance(bool dark) {
    if (panel)
        panel->setAppearanceDark(dark);
}

// Sends the ordinary windows back first and raises the panel last, without activating the
// application. The window of the status button is left alone.
void BLStatusBarController::demoteApplicationWindowsKeepingPanelFront() {
    if (!panel)
        return;
    const tk::Window* buttonWindow = statusItem ? statusItem->buttonWindow() : nullptr;
    for (const auto& window : tk::platform().desktop.applicationWindows()) {
        if (window.get() == panel.get() || window.get() == buttonWindow)
            continue;
        if (isOrdinaryWindow(*window))
            window->orderBack();
    }
    panel->orderFrontRegardless();
}

void BLStatusBarController::startDismissMonitoring() {
    // One live handle is enough to show that monitoring is running. Registering again would
    // replace the handles in use.
    if (localEventMonitor || globalEventMonitor || resignActiveObserver || becomeActiveObserver ||
        windowBecomeKeyObserver || escapeKeyMonitor)
        return;
    tk::Desktop& desktop = tk::platform().desktop;
    // The controller owns the monitors, so a strong capture in their callbacks would keep it alive
    // in a cycle.
    std::weak_ptr<BLStatusBarController> weak = weak_from_this();

    localEventMonitor = desktop.addLocalMouseDownMonitor([weak](const tk::MouseEvent& event) {
        auto self = weak.lock();
        // A click on the status button is left to the button. Closing here as well would let the
        // toggle that follows find a hidden panel and open it again.
        if (self && self->isPanelVisible() && !self->eventIsInsideStatusButton(event) &&
            !self->eventIsInsidePanel(event))
            self->closePanel();
        return true; // the event always goes on unchanged
    });
    globalEventMonitor = desktop.addGlobalMouseDownMonitor([weak](const tk::MouseEvent&) {
        auto self = weak.lock();
        if (self && self->isPanelVisible())
            self->closePanel();
    });
    resignActiveObserver =
        desktop.addObserver(tk::Notification::ApplicationWillResignActive, [weak](tk::Window*) {
            auto self = weak.lock();
            if (self && self->isPanelVisible())
                self->closePanel();
        });
    becomeActiveObserver =
        desktop.addObserver(tk::Notification::ApplicationDidBecomeActive, [weak](tk::Window*) {
            auto self = weak.lock();
            if (self && self->isPanelVisible())
                self->demoteApplicationWindowsKeepingPanelFront();
        });
    // Handles only the window that has just become key: it goes back and the panel to the front,
    // while windows at the status level or above stay as they are.
    windowBecomeKeyObserver =
        desktop.addObserver(tk::Notification::WindowDidBecomeKey, [weak](tk::Window* window) {
            auto self = weak.lock();
            if (!self || !self->isPanelVisible() || !window)
                return;
            const tk::Window* buttonWindow =
                self->statusItem ? self->statusItem->buttonWindow() : nullptr;
            if (window == self->panel.get() || window == buttonWindow ||
                window->level() >= tk::levels::status)
                return;
            window->orderBack();
            self->panel->orderFrontRegardless();
        });
    // Escape dismisses the panel as it does a menu, wherever the desktop lets us see the key.
    escapeKeyMonitor = desktop.addEscapeKeyMonitor([weak] {
        auto self = weak.lock();
        if (self && self->isPanelVisible())
            self->closePanel();
    });
}

// Empties all six handles, which the check at the top of startDismissMonitoring needs before it
// will register again.
void BLStatusBarController::stopDismissMonitoring() {
    localEventMonitor.reset();
    globalEventMonitor.reset();
    resignActiveObserver.reset();
    becomeActiveObserver.reset();
    windowBecomeKeyObserver.reset();
    escapeKeyMonitor.reset();
}

bool BLStatusBarController::eventIsInsideStatusButton(const tk::MouseEvent& event) const {
    return statusItem && statusItem->eventIsInsideButton(event);
}

// Compares the event's window, not coordinates, so a click in another window that overlaps the
// panel counts as outside.
bool BLStatusBarController::eventIsInsidePanel(const tk::MouseEvent& event) const {
    return panel && event.window == panel.get();
}

void BLStatusBarController::openHideClicked(tk::Control*) {
    closePanel();
    if (onOpenHide)
        onOpenHide();
    // The strong reference keeps the controller alive until the delayed task has run.
    auto self = shared_from_this();
    tk::platform().mainQueue.after(kOpenAppActivationDelay, [self] {
        tk::Desktop& desktop = tk::platform().desktop;
        desktop.activateIgnoringOtherApps();
        const tk::Window* buttonWindow =
            self->statusItem ? self->statusItem->buttonWindow() : nullptr;
        for (const auto& window : desktop.applicationWindows()) {
            if (window.get() == self->panel.get() || window.get() == buttonWindow)
                continue;
            // Windows are looked up only after the delay, so one that the host has shown by then
            // is included, while a hidden one is not brought up.
            if (isOrdinaryWindow(*window))
                window->makeKeyAndOrderFront();
        }
    });
}

// Closes the panel and passes the request on; ending the application is left to the onQuit
// callback.
void BLStatusBarController::quitClicked(tk::Control*) {
    closePanel();
    if (onQuit)
        onQuit();
}
