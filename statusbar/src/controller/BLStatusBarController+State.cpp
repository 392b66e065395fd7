// Accepting state documents.
#include "BLStatusBarController.h"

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
