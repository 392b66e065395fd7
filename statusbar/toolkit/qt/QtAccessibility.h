// The panel's accessible tree for screen readers: a QAccessibleInterface for the panel window
// ("Brimlock") whose children are the views that carry an accessible role, each with its role,
// name, value, states and press or toggle action, and the events a screen reader follows (the
// window shown and hidden, focus, children changed when the content is replaced, names, values
// and states changed). Interfaces are made only when a screen reader asks; while none listens,
// nothing here runs beyond a check.
#pragma once

#include <map>
#include <memory>

#include "../Accessible.h"

class QAccessibleInterface;
class QWidget;

namespace tk {
class View;
class Window;
} // namespace tk

namespace tk::qt {

class PanelAccessibility {
public:
    PanelAccessibility(QWidget& widget, Window& window);
    ~PanelAccessibility();
    PanelAccessibility(const PanelAccessibility&) = delete;
    PanelAccessibility& operator=(const PanelAccessibility&) = delete;

    // The panel's hooks, called after the window changed (contentWillChange before it).
    void visibilityChanged(bool visible);
    void contentWillChange();
    void contentDidChange();
    void focusChanged();
    void viewChanged(View& view, AccessibleChange change);

    Window& window() const { return window_; }
    QWidget& widget() const { return widget_; }
    // The interface of the panel window, and the cached one of a view (made on first use).
    QAccessibleInterface* windowInterface() const;
    QAccessibleInterface* interfaceFor(View* view);

private:
    void forgetViewInterfaces();

    QWidget& widget_;
    Window& window_;
    struct Entry {
        std::weak_ptr<View> view;
        unsigned id;
    };
    std::map<const View*, Entry> interfaces_;
};

} // namespace tk::qt
