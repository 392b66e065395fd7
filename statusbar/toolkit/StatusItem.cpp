#include "StatusItem.h"

namespace tk {

StatusItem::~StatusItem() = default;

void StatusItem::setImage(Image image) {
    image_ = std::move(image);
    appearanceDidChange();
}

void StatusItem::setToolTip(std::string tip) {
    // Every state document sets it: the same text again is no change for the desktop.
    if (tip == toolTip_)
        return;
    toolTip_ = std::move(tip);
    toolTipDidChange();
}

void StatusItem::performClick() {
    if (!inStatusBar_ || !action_)
        return;
    auto action = action_;
    action();
}

bool StatusItem::eventIsInsideButton(const MouseEvent&) const {
    return false;
}

void StatusItem::removeFromStatusBar() {
    if (!inStatusBar_)
        return;
    inStatusBar_ = false;
    action_ = {};
    didRemove();
}

} // namespace tk
