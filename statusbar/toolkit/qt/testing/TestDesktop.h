// A desktop of fake screens, a fake pointer and a status item in a status-level window, with
// synthetic clicks, drags and scrolls that go through the local monitors like real ones.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "../../Desktop.h"
#include "../../MainQueue.h"
#include "../../StatusItem.h"
#include "../../Window.h"

namespace tk::testing {

class TestWindow : public Window {
public:
    // Counts, for tests that check how often the backend was asked.
    int frameChanges = 0;
    int displayRequests = 0;

protected:
    void frameDidChange() override { ++frameChanges; }
    void displayRequested() override { ++displayRequests; }
};

class TestStatusItem : public StatusItem {
public:
    explicit TestStatusItem(std::shared_ptr<TestWindow> window);
    std::optional<Rect> buttonRectOnScreen() const override;
    Window* buttonWindow() const override;
    bool eventIsInsideButton(const MouseEvent& e) const override;

    // The button's rectangle inside its window; the window is a status-level window.
    Rect buttonFrame{0, 0, 22, 22};
    // When false the button behaves as having no window (the fallback placement).
    bool hasWindow = true;
    const std::shared_ptr<TestWindow>& window() const { return window_; }
    // How often the icon had to be drawn again for the desktop (the Qt backend rebuilds the
    // tray's icons each time).
    int iconRedraws = 0;

protected:
    void appearanceDidChange() override { ++iconRedraws; }

private:
    std::shared_ptr<TestWindow> window_;
};

class TestDesktop : public Desktop {
public:
    // One 1440 × 900 screen at scale 2 with a 24-point menu bar, the pointer at its centre.
    // Input events carry the clock's time.
    explicit TestDesktop(const MainQueue& clock);

    std::vector<Screen> screens() const override { return screens_; }
    std::optional<Screen> mainScreen() const override;
    Point mouseLocation() const override {
        ++pointerReads_;
        return mouse_;
    }
    bool isDarkAppearance() const override { return dark_; }
    bool prefersHighContrast() const override { return highContrast_; }
    void activateIgnoringOtherApps() override;
    std::shared_ptr<Window> createPanel(const Rect& contentRect) override;
    std::shared_ptr<StatusItem> createStatusItem() override;

    // Fakes.
    void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }
    void setMainScreenIndex(int i) { mainScreen_ = i; }
    void setDarkAppearance(bool dark) { dark_ = dark; }
    void setHighContrast(bool high) { highContrast_ = high; }
    void setActivationCount(int n) { activations_ = n; }
    int activationCount() const { return activations_; }
    // How often the pointer's location was asked for (a round trip to the display on a desktop).
    int pointerReads() const { return pointerReads_; }
    // Moves the pointer; windows under it update their tracking areas.
    void moveMouse(Point screenPoint);
    // A click at a screen point: a mouse down and up delivered to the front-most visible
    // window under the point (through the local monitors), or, when no window of the
    // application is there, a mouse down seen by the global monitors.
    void click(Point screenPoint, MouseEventType down = MouseEventType::LeftDown);
    void mouseDown(Point screenPoint, MouseEventType type = MouseEventType::LeftDown);
    void mouseDragged(Point screenPoint);
    void mouseUp(Point screenPoint);
    void scroll(Point screenPoint, double dx, double dy, bool precise = true);
    // A click on the status item: the mouse down goes through the local monitors in the
    // button's window, then the button's action runs (as part of handling the click).
    void clickStatusItem();
    // An ordinary window of the host application, kept until closeApplicationWindows.
    std::shared_ptr<TestWindow> addApplicationWindow(const Rect& frame, int level = levels::normal);
    void closeApplicationWindows() { ownedWindows_.clear(); }

    std::vector<std::shared_ptr<TestStatusItem>> statusItems() const;
    std::vector<std::shared_ptr<TestWindow>> panels() const;

private:
    Window* windowAt(Point screenPoint) const;
    MouseEvent eventAt(Point screenPoint, MouseEventType type, Window* w) const;

    const MainQueue& clock_;
    std::vector<Screen> screens_;
    int mainScreen_ = 0;
    Point mouse_;
    mutable int pointerReads_ = 0;
    bool dark_ = false;
    bool highContrast_ = false;
    int activations_ = 0;
    std::weak_ptr<Window> pressedWindow_;
    std::vector<std::weak_ptr<TestStatusItem>> statusItems_;
    std::vector<std::weak_ptr<TestWindow>> panels_;
    std::vector<std::shared_ptr<TestWindow>> ownedWindows_;
};

} // namespace tk::testing
