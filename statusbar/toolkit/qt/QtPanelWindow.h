// The panel as a Qt widget: a frameless, always-on-top tool window that never takes the focus,
// painted through QtCanvas, its mouse input delivered to the toolkit window. While it shows it
// takes the keyboard as a menu does (a grab on X11; the application is not activated) and feeds
// the keys to the toolkit window's keyboard model; its views reach screen readers through
// QtAccessibility.
#pragma once

#include <memory>

#include "../Window.h"

class QWidget;

namespace tk::qt {

class OutsideCatcher;
class PanelAccessibility;
class PanelWidget;

class QtPanelWindow final : public Window {
public:
    // catcher: the session's outside-press catcher, where it needs one.
    explicit QtPanelWindow(std::shared_ptr<OutsideCatcher> catcher = nullptr);
    ~QtPanelWindow() override;

    // Whether the widget is the one of a panel (not a host window).
    static bool isPanelWidget(const QWidget* widget);

protected:
    void frameDidChange() override;
    void visibilityDidChange() override;
    void displayRequested() override;
    void contentViewWillChange() override;
    void contentViewDidChange() override;
    void firstResponderDidChange(View* previous) override;
    void accessibleDidChange(View& view, AccessibleChange change) override;

private:
    PanelWidget* widget_;
    std::unique_ptr<PanelAccessibility> accessibility_;
    std::shared_ptr<OutsideCatcher> catcher_;
};

} // namespace tk::qt
