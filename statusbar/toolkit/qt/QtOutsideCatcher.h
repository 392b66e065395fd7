// Dismissal on a Wayland session served through XWayland. There the X server sees input only
// over X11 windows: a press on the wallpaper or on a native Wayland window never reaches the
// panel or the raw watchers. So while a panel is shown, an invisible override-redirect window
// covering every output lies beneath it (the compositor stacks such windows over application
// windows, and sway gives them input before its bars): a press on it is a press outside the
// panel, and the press goes no further, as with a menu. Like the panel it never takes the
// keyboard. Nothing is needed on an X11 session, where the raw watchers see everything.
#pragma once

#include <memory>
#include <set>

class QWidget;

namespace tk::qt {

class OutsideCatcher {
public:
    // None where the session does not need one (not XWayland inside a Wayland session).
    static std::shared_ptr<OutsideCatcher> createIfNeeded();
    ~OutsideCatcher();
    OutsideCatcher(const OutsideCatcher&) = delete;
    OutsideCatcher& operator=(const OutsideCatcher&) = delete;

    // A panel is about to be shown (call before mapping it, so it lies above the catcher) or
    // was hidden; the catcher covers the outputs while any panel is shown.
    void panelWillShow(const void* panel);
    void panelDidHide(const void* panel);

private:
    OutsideCatcher();

    std::unique_ptr<QWidget> widget_;
    std::set<const void*> shown_;
};

} // namespace tk::qt
