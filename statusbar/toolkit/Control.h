// A view that sends an action to a target. The target is held weakly: once it is gone nothing
// is sent. Both the target and the control stay alive for the duration of the call.
#pragma once

#include <functional>
#include <memory>

#include "View.h"

namespace tk {

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    using View::View;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);

    void setTarget(std::weak_ptr<void> target) { target_ = std::move(target); }
    bool hasTarget() const { return !target_.expired(); }
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return static_cast<bool>(action_); }
    // Calls the action when a live target and an action are set; true when it was sent.
    bool sendAction();

    // A control takes the keyboard focus, disabled or not (as a menu's items do), and its
    // primary action sends its action while it is enabled.
    bool acceptsFirstResponder() const override { return true; }
    bool performPress() override { return enabled_ && sendAction(); }

private:
    std::weak_ptr<void> target_;
    Action action_;
    bool enabled_ = true;
};

// Binds a member function of a shared object as a control action with a weak target.
template <typename T, typename Sender = Control>
void setTargetAction(Control& control, const std::shared_ptr<T>& target,
                     void (T::*method)(Sender*)) {
    control.setTarget(target);
    std::weak_ptr<T> weak = target;
    control.setAction([weak, method](Control& sender) {
        if (auto strong = weak.lock())
            ((*strong).*method)(static_cast<Sender*>(&sender));
    });
}

} // namespace tk
