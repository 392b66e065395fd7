// Dismissal on a Wayland session served through XWayland. There the X server sees input only
// over X11 windows: a press on the wallpaper or on a native Wayland window, and keys while one
// of those has the keyboard, never reach the panel or the raw watchers. So while a panel is
// shown, an invisible override-redirect window covering every output lies beneath it (the
// compositor stacks such windows over application windows and under its bars): a press on it
// is a press outside the panel, and because it is an ordinary window, not a menu or a tool, the
// compositor gives it the keyboard when it maps (sway does), so Escape reaches the application,
// and Escape reaches the raw key watcher. The keyboard moving between the catcher, the panel and
// new input devices makes the application look inactive for a moment there: while the catcher
// covers the outputs such changes are no dismissal (every press outside lands on the catcher).
// Nothing is needed on an X11 session, where the raw watchers see everything.
#pragma once

#include <functional>
#include <memory>
#include <set>

class QWidget;

namespace tk::qt {

class OutsideCatcher {
public:
    // None where the session does not need one (not XWayland inside a Wayland session).
    // uncovered runs when the catcher stops covering the outputs.
    static std::shared_ptr<OutsideCatcher> createIfNeeded(std::function<void()> uncovered);
    ~OutsideCatcher();
    OutsideCatcher(const OutsideCatcher&) = delete;
    OutsideCatcher& operator=(const OutsideCatcher&) = delete;

    // A panel is about to be shown (call before mapping it, so it lies above the catcher) or
    // was hidden; the catcher covers the outputs while any panel is shown.
    void panelWillShow(const void* panel);
    void panelDidHide(const void* panel);
    bool covering() const { return !shown_.empty(); }

private:
    explicit OutsideCatcher(std::function<void()> uncovered);

    std::unique_ptr<QWidget> widget_;
    std::set<const void*> shown_;
    std::function<void()> uncovered_;
};

} // namespace tk::qt
