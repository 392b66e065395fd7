/*
 * Presents a panel's view tree to screen readers through Qt's accessibility interfaces. A factory,
 * installed once, answers for registered panel widgets with a WindowInterface, and below that
 * interfaceFor makes a ViewInterface on demand and remembers the id Qt registered it under. Child
 * lists are recomputed from the view tree at every query, so the id map is the only cached state
 * to keep in step with the views. The change methods turn window and view changes into Qt events;
 * contentWillChange must run while the old tree is still in place, contentDidChange once the new
 * one is.
 */
#include "QtAccessibility.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "../Control.h"
#include "../Platform.h"
#include "../View.h"
#include "../Window.h"
#include "QtCoordinates.h"

namespace tk::qt {

namespace {

// Which panel a widget belongs to; the factory answers for these widgets only.
std::map<const QObject*, PanelAccessibility*>& panels() {
    // The map owns neither side: the PanelAccessibility constructor adds the entry and its
    // destructor removes it.
    static std::map<const QObject*, PanelAccessibility*> all;
    return all;
}

bool isAccessible(const View& view) {
    return view.accessible().role != AccessibleRole::None;
}

// The nearest accessible views below view: a view of no role stands aside for its subviews.
void accessibleChildren(const View& view, std::vector<View*>& out) {
    // Depth first, in subview order, stopping at the first view with a role on each branch. A
    // roleless container holding a Button and a Group with a Text inside yields the Button and the
    // Group; the Text turns up only among the Group's own children.
    for (const auto& sub : view.subviews()) {
        if (isAccessible(*sub))
            out.push_back(sub.get());
        else
            accessibleChildren(*sub, out);
    }
}

// Null gives an empty list, so callers can pass the result of an expired weak pointer. The
// pointers are borrowed from the tree and must not be kept beyond the query.
std::vector<View*> childrenOf(const View* view) {
    std::vector<View*> out;
    if (view)
        accessibleChildren(*view, out);
    return out;
}

QAccessible::Role qtRole(AccessibleRole role) {
    switch (role) {
    case AccessibleRole::Group:
        return QAccessible::Grouping;
    case AccessibleRole::Button:
        return QAccessible::PushButton;
    case AccessibleRole::RadioButton:
        return QAccessible::RadioButton;
    case AccessibleRole::Text:
        return QAccessible::StaticText;
    case AccessibleRole::ProgressBar:
        return QAccessible::ProgressBar;
    case AccessibleRole::None:
        break;
    }
    return QAccessible::NoRole;
}

// A view's rectangle on screen, in Qt's coordinates.
QRect screenRect(const View& view) {
    const Window* window = view.window();
    if (!window)
        return {};
    // View bounds go to window coordinates (null target), then to the screen by adding the frame's
    // origin: a rectangle at (10, 20) in a window at (200, 300) lands at (210, 320) before toQt.
    return toQt(window->convertRectToScreen(view.convertRectToView(view.bounds(), nullptr)));
}

// Lets an event be built inside the call; the temporary lives until updateAccessibility has
// returned. The other overload takes named events.
void raise(QAccessibleEvent&& event) {
    QAccessible::updateAccessibility(&event);
}

void raise(QAccessibleEvent& event) {
    QAccessible::updateAccessibility(&event);
}

QAccessibleInterface* childIn(PanelAccessibility& panel, const std::vector<View*>& children,
                              int index) {
    // Checked while still signed, since a negative index cast to size_t would become a huge one.
    if (index < 0 || index >= static_cast<int>(children.size()))
        return nullptr;
    return panel.interfaceFor(children[static_cast<std::size_t>(index)]);
}

QAccessibleInterface* childAtIn(PanelAccessibility& panel, const std::vector<View*>& children,
                                int x, int y) {
    // Looks one level deep and takes the first match in list order; x and y are screen
    // coordinates, like rect().
    for (View* child : children)
        if (QAccessibleInterface* c = panel.interfaceFor(child); c && c->rect().contains(x, y))
            return c;
    return nullptr;
}

// Declared ahead because ViewInterface calls it, while its body needs the complete ViewInterface
// for the cast.
int indexIn(const std::vector<View*>& children, const QAccessibleInterface* child);

// One view. It holds the view weakly: once the view is gone the interface is no longer valid,
// and the panel deletes it when the content is next replaced.
class ViewInterface final : public QAccessibleInterface,
                            public QAccessibleActionInterface,
                            public QAccessibleValueInterface {
public:
    ViewInterface(PanelAccessibility& panel, const std::shared_ptr<View>& view)
        : panel_(panel), view_(view) {}

    bool isValid() const override {
        auto view = view_.lock();
        // A view that is alive but has left this panel's window counts as invalid too.
        return view && view->window() == &panel_.window();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return panel_.widget().windowHandle(); }

    QAccessibleInterface* parent() const override {
        auto view = view_.lock();
        // Skips roleless ancestors just as accessibleChildren does, so parent and child lists
        // agree. With no accessible ancestor left, the window is the parent.
        for (View* v = view ? view->superview() : nullptr; v; v = v->superview())
            if (isAccessible(*v))
                return panel_.interfaceFor(v);
        return panel_.windowInterface();
    }
    int childCount() const override {
        // The temporary shared pointer from lock() lives to the end of the full expression,
        // keeping the view alive while its children are collected.
        return static_cast<int>(childrenOf(view_.lock().get()).size());
    }
    QAccessibleInterface* child(int index) const override {
        return childIn(panel_, childrenOf(view_.lock().get()), index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return indexIn(childrenOf(view_.lock().get()), child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return childAtIn(panel_, childrenOf(view_.lock().get()), x, y);
    }
    // The lock is released on return, so the result serves for comparing identity, as in indexIn,
    // and not for keeping.
    const View* view() const { return view_.lock().get(); }

    QString text(QAccessible::Text t) const override {
        auto view = view_.lock();
        if (!view)
            return {};
        if (t == QAccessible::Name)
            return QString::fromStdString(view->accessible().name);
        if (t == QAccessible::Description)
            return QString::fromStdString(view->accessible().description);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        auto view = view_.lock();
        return view ? screenRect(*view) : QRect();
    }
    QAccessible::Role role() const override {
        auto view = view_.lock();
        return view ? qtRole(view->accessible().role) : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        auto view = view_.lock();
        if (!view) {
            s.invalid = true;
            return s;
        }
        const Accessible& a = view->accessible();
        s.focusable = view->acceptsFirstResponder();
        s.focused = panel_.window().firstResponder() == view.get();
        if (auto* control = dynamic_cast<const Control*>(view.get()))
            s.disabled = !control->isEnabled();
        if (a.role == AccessibleRole::RadioButton) {
            s.checkable = true;
            s.checked = a.selected;
        }
        s.expandable = a.expandable;
        // Both flags depend on expandable, so a plain view reports neither, instead of appearing
        // as collapsed.
        s.expanded = a.expandable && a.expanded;
        s.collapsed = a.expandable && !a.expanded;
        s.invisible = !panel_.window().isVisible() || view->isHiddenOrHasHiddenAncestor();
        // A view scrolled out of sight stays in the tree and is marked offscreen, apart from
        // invisible, which covers hidden views and a hidden window.
        s.offscreen = view->visibleRect().isEmpty();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        auto view = view_.lock();
        if (!view)
            return nullptr;
        // The casts matter: the result is a void pointer and each base class sits at its own
        // address within the object, so returning plain this would hand Qt a wrong pointer.
        if (type == QAccessible::ActionInterface && !actionNames().isEmpty())
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::ValueInterface &&
            view->accessible().role == AccessibleRole::ProgressBar)
            return static_cast<QAccessibleValueInterface*>(this);
        return nullptr;
    }

    // A button's press, an expandable group's toggle.
    QStringList actionNames() const override {
        auto view = view_.lock();
        if (!view)
            return {};
        const Accessible& a = view->accessible();
        // The role is tested before expandable, so an expandable button offers press and not
        // toggle.
        if (a.role == AccessibleRole::Button || a.role == AccessibleRole::RadioButton)
            return {pressAction()};
        if (a.expandable)
            return {toggleAction()};
        return {};
    }
    void doAction(const QString& name) override {
        // Press and toggle both end in performPress; the name only decides whether the request is
        // accepted. A view that is gone offers no actions, so its requests stop here.
        if (!actionNames().contains(name))
            return;
        // Queued: a press may rebuild the panel, and with it this interface, from under the
        // screen reader's call.
        std::weak_ptr<View> weak = view_;
        // Captures the weak view and not this, because the interface may be deleted before the
        // block runs.
        platform().mainQueue.async([weak] {
            if (auto view = weak.lock())
                view->performPress();
        });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    QVariant currentValue() const override {
        auto view = view_.lock();
        // A progress bar without a value reads as 0; a view that is gone gives an invalid
        // QVariant.
        return view ? view->accessible().value.value_or(0) : QVariant();
    }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    PanelAccessibility& panel_;
    std::weak_ptr<View> view_;
};

int indexIn(const std::vector<View*>& children, const QAccessibleInterface* child) {
    // Null or an interface of another class fails the cast and gives -1. An interface whose view
    // is gone compares as null, which no child list contains, and gives -1 as well.
    const auto* viewChild = dynamic_cast<const ViewInterface*>(child);
    if (!viewChild)
        return -1;
    const auto it = std::find(children.begin(), children.end(), viewChild->view());
    return it == children.end() ? -1 : static_cast<int>(it - children.begin());
}

// The panel window: Qt keeps it with the widget and deletes it with the widget.
class WindowInterface final : public QAccessibleWidget {
public:
    WindowInterface(QWidget* widget, PanelAccessibility& panel)
        : QAccessibleWidget(widget, QAccessible::Window), panel_(panel) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return QStringLiteral("Brimlock");
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The panel never takes the application's focus; while it shows, it is the window
        // the keyboard works in.
        s.active = panel_.window().isVisible();
        s.invisible = !panel_.window().isVisible();
        return s;
    }
    // The children come from the view tree, replacing the child widgets QAccessibleWidget would
    // count.
    int childCount() const override { return static_cast<int>(roots().size()); }
    QAccessibleInterface* child(int index) const override {
        return childIn(panel_, roots(), index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return indexIn(roots(), child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return childAtIn(panel_, roots(), x, y);
    }
    QAccessibleInterface* focusChild() const override {
        // Answers from the window's own first responder, not Qt's focus widget, and may return a
        // view several levels down.
        View* focused = panel_.window().firstResponder();
        return focused ? panel_.interfaceFor(focused) : nullptr;
    }

private:
    std::vector<View*> roots() const {
        const auto& content = panel_.window().contentView();
        if (!content)
            return {};
        // A content view with a role is the single root; one without is passed over and its
        // nearest accessible descendants become the window's children.
        if (isAccessible(*content))
            return {content.get()};
        return childrenOf(content.get());
    }

    PanelAccessibility& panel_;
};

QAccessibleInterface* panelFactory(const QString&, QObject* object) {
    auto it = panels().find(object);
    // Qt may ask the factory about other objects; null leaves those to other factories. The
    // downcast below holds because the constructor registers nothing but QWidget addresses.
    if (it == panels().end())
        return nullptr;
    return new WindowInterface(static_cast<QWidget*>(object), *it->second);
}

} // namespace

PanelAccessibility::PanelAccessibility(QWidget& widget, Window& window)
    : widget_(widget), window_(window) {
    // The static initializer runs once per process, so further panels share one factory.
    static const bool installed = [] {
        QAccessible::installFactory(panelFactory);
        return true;
    }();
    (void)installed;
    panels()[&widget_] = this;
}

PanelAccessibility::~PanelAccessibility() {
    // View interfaces hold a reference to this panel, so they are deleted before it goes. The
    // erase then stops the factory from handing out this pointer.
    forgetViewInterfaces();
    panels().erase(&widget_);
}

QAccessibleInterface* PanelAccessibility::windowInterface() const {
    return QAccessible::queryAccessibleInterface(&widget_);
}

QAccessibleInterface* PanelAccessibility::interfaceFor(View* view) {
    if (!view)
        return nullptr;
    auto it = interfaces_.find(view);
    if (it != interfaces_.end()) {
        // The address of a view since freed may have been reused by a new one.
        if (it->second.view.lock().get() == view)
            return QAccessible::accessibleInterface(it->second.id);
        // Removes the stale interface from Qt as well as the map entry, then falls through to make
        // a fresh one for the new view.
        QAccessible::deleteAccessibleInterface(it->second.id);
        interfaces_.erase(it);
    }
    auto* iface = new ViewInterface(*this, view->shared_from_this());
    // Registering hands ownership to Qt, so the object is released through
    // deleteAccessibleInterface with this id and never with delete. The view must already be owned
    // by a shared pointer for shared_from_this above.
    const unsigned id = QAccessible::registerAccessibleInterface(iface);
    interfaces_[view] = {view->weak_from_this(), id};
    return iface;
}

void PanelAccessibility::forgetViewInterfaces() {
    // Uses only the stored ids and never dereferences the view keys, which may point to freed
    // views. Pointers returned earlier by interfaceFor dangle after this.
    for (const auto& [view, entry] : interfaces_)
        QAccessible::deleteAccessibleInterface(entry.id);
    interfaces_.clear();
}

void PanelAccessibility::visibilityChanged(bool visible) {
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* iface = windowInterface();
    if (!iface)
        return;
    // The window's activation is what tells a screen reader that a menu-like window opened.
    QAccessible::State active;
    // In a state change event the flags name what changed, not the new value, so active is set for
    // showing and hiding alike. The listener reads the actual value from WindowInterface::state(),
    // which follows the window's visibility.
    active.active = true;
    QAccessibleStateChangeEvent activation(iface, active);
    if (visible) {
        raise(QAccessibleEvent(iface, QAccessible::ObjectShow));
        raise(activation);
        focusChanged();
    } else {
        raise(activation);
        raise(QAccessibleEvent(iface, QAccessible::ObjectHide));
    }
}

void PanelAccessibility::contentWillChange() {
    // With no view interface handed out there is nothing to announce as destroyed. Otherwise
    // child() may still create interfaces for top-level views not asked about before, so
    // forgetting has to come last; it runs even when accessibility is inactive.
    if (QAccessible::isActive() && !interfaces_.empty()) {
        if (QAccessibleInterface* iface = windowInterface())
            for (int i = 0, n = iface->childCount(); i < n; ++i)
                if (QAccessibleInterface* child = iface->child(i))
                    raise(QAccessibleEvent(child, QAccessible::ObjectDestroyed));
    }
    forgetViewInterfaces();
}

void PanelAccessibility::contentDidChange() {
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface* iface = windowInterface())
        for (int i = 0, n = iface->childCount(); i < n; ++i)
            if (QAccessibleInterface* child = iface->child(i))
                raise(QAccessibleEvent(child, QAccessible::ObjectCreated));
}

void PanelAccessibility::focusChanged() {
    // Focus set while the window is hidden is not announced here; visibilityChanged calls this
    // again on showing. A cleared focus gives a null interface and raises nothing.
    if (!QAccessible::isActive() || !window_.isVisible())
        return;
    if (QAccessibleInterface* iface = interfaceFor(window_.firstResponder()))
        raise(QAccessibleEvent(iface, QAccessible::Focus));
}

void PanelAccessibility::viewChanged(View& view, AccessibleChange change) {
    // A view without an interface has never been exposed, so its changes are dropped instead of
    // creating one for each.
    if (!QAccessible::isActive() || interfaces_.find(&view) == interfaces_.end())
        return;
    QAccessibleInterface* iface = interfaceFor(&view);
    switch (change) {
    case AccessibleChange::Name:
        raise(QAccessibleEvent(iface, QAccessible::NameChanged));
        return;
    case AccessibleChange::Value:
        raise(QAccessibleValueChangeEvent(iface, view.accessible().value.value_or(0)));
        return;
    case AccessibleChange::State: {
        // The change kind does not say which flag moved, so all three are marked as possibly
        // changed and the listener reads the current ones from state().
        QAccessible::State changed;
        changed.checked = true;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(iface, changed);
        raise(event);
        return;
    }
    }
}

} // namespace tk::qt
