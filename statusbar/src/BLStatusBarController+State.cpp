// Accepting state documents and the typed reads the builders use on them.
#include "BLStatusBarController.h"

// Replaces the whole state with the accepted document, then brings the parts on show up to date;
// the other methods read values from a given document or from that state, with a fallback where
// the caller passes one. Nothing from the previous document is merged in. The tooltip follows each
// update, even with the panel hidden, while the content waits until the panel is visible.
void BLStatusBarController::updateWithJSONString(const std::optional<std::string>& json) {
    state = BLAcceptStateDocument(json ? std::string_view(*json) : std::string_view("{}"),
                                  pendingProviderSelection);
    if (statusItem)
        statusItem->setToolTip(BLStatusItemTooltip(state));
    // A hidden panel is rebuilt when it is next opened.
    if (!isPanelVisible())
        return;
    rebuildPanelContent();
    // Comes after the rebuild, so it acts on the panel with its new content and size.
    demoteApplicationWindowsKeepingPanelFront();
}

std::string BLStatusBarController::stringIn(const BLDocument& dict, std::string_view key,
                                            std::string_view fallback) const {
    return BLStringIn(dict, key, fallback);
}

std::string BLStatusBarController::stringForKey(std::string_view key,
                                                std::string_view fallback) const {
    return BLStringIn(state, key, fallback);
}

std::int64_t BLStatusBarController::integerIn(const BLDocument& dict, std::string_view key,
                                              std::int64_t fallback) const {
    return BLIntegerIn(dict, key, fallback);
}

std::int64_t BLStatusBarController::integerForKey(std::string_view key,
                                                  std::int64_t fallback) const {
    return BLIntegerIn(state, key, fallback);
}

bool BLStatusBarController::boolIn(const BLDocument& dict, std::string_view key) const {
    return BLBoolIn(dict, key);
}

bool BLStatusBarController::boolForKey(std::string_view key) const {
    return BLBoolIn(state, key);
}

// Do not hold on to the returned reference across updateWithJSONString, which replaces the
// document it may point into.
const BLDocument& BLStatusBarController::arrayForKey(std::string_view key) const {
    return BLArrayIn(state, key);
}
