// The menu-bar (tray) icon and its button, as the desktop shows it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Event.h"
#include "Geometry.h"
#include "Image.h"

namespace tk {

class Window;

class StatusItem {
public:
    virtual ~StatusItem();

    const Image& image() const { return image_; }
    void setImage(Image image);
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string tip);

    // The button's action, run on the UI thread when the user clicks the icon.
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    void performClick();

    // The button's rectangle in screen coordinates; none when the button has no window (or the
    // tray reports no geometry).
    virtual std::optional<Rect> buttonRectOnScreen() const = 0;
    // The window the button lives in, when it is one of the application's windows.
    virtual Window* buttonWindow() const { return nullptr; }
    // Whether the event happened in the button's window inside the button's bounds.
    virtual bool eventIsInsideButton(const MouseEvent& e) const;

    // Takes the item out of the status bar; it shows nothing from then on.
    void removeFromStatusBar();
    bool isInStatusBar() const { return inStatusBar_; }

protected:
    // The image changed (the icons must be drawn again); the tooltip changed (only the text).
    virtual void appearanceDidChange() {}
    virtual void toolTipDidChange() {}
    virtual void didRemove() {}

private:
    Image image_;
    std::string toolTip_;
    std::function<void()> action_;
    bool inStatusBar_ = true;
};

} // namespace tk
