// The desktop the application shows on: its screens, the pointer, the appearance it asks for, the
// application's windows (order, key window, activation, notifications), the panels and the
// status item the backend makes, and the mouse-down and Escape monitors fed by the backend's
// input.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Event.h"
#include "Geometry.h"
#include "Observation.h"
#include "StatusItem.h"

namespace tk {

class Window;

struct Screen {
    std::string name;
    Rect frame;        // screen coordinates, y up
    Rect visibleFrame; // the frame minus menu bars and docks
    double backingScaleFactor = 1;
    friend bool operator==(const Screen& a, const Screen& b) { return a.name == b.name; }
};

enum class Notification {
    ApplicationWillResignActive,
    ApplicationDidBecomeActive,
    WindowDidBecomeKey, // sender: the window
};

class Desktop {
public:
    virtual ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Screens in the desktop's order; the first is the primary screen (origin bottom-left).
    virtual std::vector<Screen> screens() const = 0;
    // The screen the user works on (the one with the key window, else the primary one).
    virtual std::optional<Screen> mainScreen() const;
    virtual Point mouseLocation() const = 0;
    virtual double statusBarThickness() const { return 22; }
    // Whether the desktop prefers dark colours.
    virtual bool isDarkAppearance() const = 0;
    // Whether the desktop asks for higher contrast.
    virtual bool prefersHighContrast() const { return false; }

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

    // Expires when this desktop is destroyed; windows use it to find out whether the desktop
    // they were created on still exists.
    std::weak_ptr<void> lifetime() const { return registry_; }

protected:
    Desktop();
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

} // namespace tk
