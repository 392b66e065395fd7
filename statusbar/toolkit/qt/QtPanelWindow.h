// The panel as a Qt widget: a frameless, always-on-top tool window that never takes focus,
// painted through QtCanvas, its mouse input delivered to the toolkit window.
#pragma once

#include <memory>

#include "../Window.h"

class QWidget;

namespace tk::qt {

class OutsideCatcher;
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

private:
    PanelWidget* widget_;
    std::shared_ptr<OutsideCatcher> catcher_;
};

} // namespace tk::qt
