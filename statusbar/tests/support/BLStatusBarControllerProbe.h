// Read-only access to a controller's user-interface state, for tests that check what an operation
// left behind where the built view tree does not show it. The panel window and the status item
// are handed out whole: tests act on them as the desktop would.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "controller/BLStatusBarController.h"

class BLStatusBarControllerProbe {
public:
    explicit BLStatusBarControllerProbe(const BLStatusBarController& controller)
        : controller_(controller) {}

    const BLDocument& state() const { return controller_.state; }
    const std::shared_ptr<tk::StatusItem>& statusItem() const { return controller_.statusItem; }
    const std::shared_ptr<tk::Window>& panel() const { return controller_.panel; }
    tk::Size panelSize() const { return controller_.panelSize; }
    // Whether each dismissal watcher is installed: the local and global mouse-down monitors, then
    // the resign-active, become-active and window-become-key observers.
    std::array<bool, 5> dismissalWatchers() const {
        return {bool(controller_.localEventMonitor), bool(controller_.globalEventMonitor),
                bool(controller_.resignActiveObserver), bool(controller_.becomeActiveObserver),
                bool(controller_.windowBecomeKeyObserver)};
    }
    const std::shared_ptr<BLFillView>& providerIndicator() const {
        return controller_.providerIndicator;
    }
    const std::optional<std::string>& pendingProviderSelection() const {
        return controller_.pendingProviderSelection;
    }
    const std::set<std::string>& expandedAccounts() const { return controller_.expandedAccounts; }
    std::shared_ptr<tk::ScrollView> accountsScroll() const {
        return controller_.accountsScroll.lock();
    }
    std::shared_ptr<tk::ScrollView> providerScroll() const {
        return controller_.providerScroll.lock();
    }
    const BLSpinSessionMap& spinSessions() const { return controller_.spinSessions; }
    // True only while a rebuild collects the sessions its refresh buttons track.
    bool collectingSpinSessions() const { return controller_.builtSpinSessions.has_value(); }

private:
    const BLStatusBarController& controller_;
};

inline BLStatusBarControllerProbe inspect(const BLStatusBarController& controller) {
    return BLStatusBarControllerProbe(controller);
}
inline BLStatusBarControllerProbe
inspect(const std::shared_ptr<BLStatusBarController>& controller) {
    return BLStatusBarControllerProbe(*controller);
}
