// The services the panel needs from the desktop, behind one interface: the main queue, the
// media clock, screens, the pointer, the application (windows, activation, notifications),
// panel windows, the status item, and mouse-down monitors. One platform is current per
// process: the Qt backend in production, the test backend in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Event.h"
#include "Font.h"
#include "Geometry.h"
#include "Image.h"

namespace tk {

class Window;

struct Screen {
    std::string name;
    Rect frame;        // screen coordinates, y up
    Rect visibleFrame; // the frame minus menu bars and docks
    double backingScaleFactor = 1;
    friend bool operator==(const Screen& a, const Screen& b) { return a.name == b.name; }
};

// A registration (monitor, observer) that ends when reset or destroyed.
class Observation {
public:
    Observation() = default;
    explicit Observation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Observation(Observation&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = {}; }
    Observation& operator=(Observation&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::move(o.cancel_);
            o.cancel_ = {};
        }
        return *this;
    }
    ~Observation() { reset(); }
    void reset() {
        auto cancel = std::move(cancel_);
        cancel_ = {};
        if (cancel)
            cancel();
    }
    explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

enum class Notification {
    ApplicationWillResignActive,
    ApplicationDidBecomeActive,
    WindowDidBecomeKey, // sender: the window
};

// The menu-bar (tray) icon and its button.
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
    // The screen of the button's window; none when unknown.
    virtual std::optional<Screen> buttonScreen() const;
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

class Platform {
public:
    using Task = std::function<void()>;
    virtual ~Platform();

    // Main queue. async never runs the task inside the call; tasks run one at a time in the
    // order posted. after runs the task once the media clock has moved on by that many seconds.
    // sync runs the task at once on the main thread, and from another thread blocks until the
    // main thread has run it.
    virtual void async(Task task) = 0;
    virtual void after(double seconds, Task task) = 0;
    virtual void sync(const Task& task) = 0;
    virtual bool isMainThread() const = 0;

    // The monotonic animation clock, in seconds.
    virtual double mediaTime() const = 0;

    // Screens in the platform's order; the first is the primary screen (origin bottom-left).
    virtual std::vector<Screen> screens() const = 0;
    // The screen the user works on (the one with the key window, else the primary one).
    virtual std::optional<Screen> mainScreen() const;
    virtual Point mouseLocation() const = 0;
    virtual double statusBarThickness() const { return 22; }
    // Whether the desktop prefers dark colours.
    virtual bool isDarkAppearance() const = 0;
    // Whether the desktop asks for higher contrast.
    virtual bool prefersHighContrast() const { return false; }

    // Text measuring by the backend's text engine, the one that also draws the text (see
    // Font.h for what each measure means).
    virtual Size measureText(const std::string& text, const Font& font) const = 0;
    virtual Size measureWrappedText(const std::string& text, const Font& font, double width,
                                    int maxLines) const = 0;
    virtual double fontAscent(const Font& font) const = 0;
    virtual double fontLineHeight(const Font& font) const = 0;
    // Bitmaps in the backend's pixel store (see Image.h): a transparent one of at least
    // 1 × 1 pixel, and one rendered from SVG text (null when the text does not parse).
    virtual std::shared_ptr<Image::Impl> createBitmap(int pixelWidth, int pixelHeight) const = 0;
    virtual std::shared_ptr<Image::Impl> bitmapFromSVG(std::string_view svgText, int pixelWidth,
                                                       int pixelHeight) const = 0;

    // The application.
    std::vector<std::shared_ptr<Window>> applicationWindows() const;
    // Makes the application active (ignoring other applications).
    virtual void activateIgnoringOtherApps();
    Window* keyWindow() const;
    // Visible windows, front to back.
    std::vector<Window*> orderedWindows() const;

    // Notifications, delivered on the main queue's thread; sender is the window for
    // WindowDidBecomeKey and null otherwise.
    Observation addObserver(Notification name, std::function<void(Window* sender)> handler);
    void postNotification(Notification name, Window* sender);

    // Windows and the status item.
    virtual std::shared_ptr<Window> createPanel(const Rect& contentRect) = 0;
    virtual std::shared_ptr<StatusItem> createStatusItem() = 0;

    // Mouse-down monitors: local ones see every mouse down delivered to this application
    // before its window does (return false to swallow it); global ones see mouse downs in
    // other applications.
    Observation addLocalMouseDownMonitor(std::function<bool(const MouseEvent&)> handler);
    Observation addGlobalMouseDownMonitor(std::function<void(const MouseEvent&)> handler);
    bool hasGlobalMouseDownMonitors() const;
    // Escape monitors see the Escape key pressed wherever the desktop lets the application
    // see it (in its own windows, and on X11 in any application).
    Observation addEscapeKeyMonitor(std::function<void()> handler);
    bool hasEscapeKeyMonitors() const;

    // Backends deliver input here: local monitors first (mouse downs), then the window.
    void deliverEvent(Window& window, const MouseEvent& e);
    void deliverGlobalMouseDown(const MouseEvent& e);
    void deliverEscapeKey();
    void setApplicationActive(bool active);

    // Expires when this platform is destroyed; windows use it to find out whether the platform
    // they were created on still exists.
    std::weak_ptr<void> lifetime() const { return registry_; }

protected:
    Platform();
    virtual void globalMonitorsChanged() {}
    virtual void escapeMonitorsChanged() {}

private:
    friend class Window;
    void windowCreated(Window* w);
    void windowDestroyed(Window* w);
    void windowOrderedFront(Window* w);
    void windowOrderedBack(Window* w);
    void windowOrderedOut(Window* w);
    void windowBecameKey(Window* w);

    struct Registry;
    std::shared_ptr<Registry> registry_;
    bool active_ = true;
};

// The process's current platform. Installing one makes it current; it stays owned by whoever
// installed it and must outlive its use.
Platform& platform();
Platform* currentPlatform();
void setCurrentPlatform(Platform* p);

} // namespace tk
