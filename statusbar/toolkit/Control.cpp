#include "Control.h"

namespace tk {

void Control::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    setNeedsDisplay();
}

bool Control::sendAction() {
    auto target = target_.lock();
    if (!target || !action_)
        return false;
    // The action may drop the last other reference to this control (a rebuild); keep both the
    // control and its action alive until the call returns.
    auto self = shared_from_this();
    Action action = action_;
    action(*this);
    return true;
}

} // namespace tk
