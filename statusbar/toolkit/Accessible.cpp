/*
 * Stores a view's accessible model and tells its window which kind of change took place, staying
 * silent when the new model equals the old.
 */
#include "Accessible.h"

#include "View.h"
#include "Window.h"

namespace tk {

static AccessibleChange changeBetween(const Accessible& before, const Accessible& after) {
    // One kind is reported per update, the first that matches: a new name together with a new
    // value counts as Name. Role and flag changes fall through to State.
    if (before.name != after.name || before.description != after.description)
        return AccessibleChange::Name;
    if (before.value != after.value)
        return AccessibleChange::Value;
    return AccessibleChange::State;
}

void View::setAccessible(Accessible accessible) {
    if (accessible == accessible_)
        return;
    const AccessibleChange change = changeBetween(accessible_, accessible);
    accessible_ = std::move(accessible);
    if (window_)
        window_->accessibleDidChange(*this, change);
}

void View::setAccessibleSelected(bool selected) {
    Accessible a = accessible_;
    a.selected = selected;
    setAccessible(std::move(a));
}

} // namespace tk
