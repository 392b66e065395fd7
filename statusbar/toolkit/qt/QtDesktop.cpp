#include "QtDesktop.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

#include "QtCoordinates.h"
#include "QtMainQueue.h"
#include "QtOutsideCatcher.h"
#include "QtPanelWindow.h"
#include "QtRawButtonWatcher.h"
#include "QtStatusItem.h"

namespace tk::qt {

QtDesktop::QtDesktop(const QtMainQueue& queue) : queue_(queue) {}

QtDesktop::~QtDesktop() = default;

void QtDesktop::setUp() {
    QObject* context = queue_.context();
    appearance_.emplace(context, nullptr);
    outsideCatcher_ = OutsideCatcher::createIfNeeded();
    setApplicationActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    QObject::connect(
        qGuiApp, &QGuiApplication::applicationStateChanged, context,
        [this](Qt::ApplicationState s) { setApplicationActive(s == Qt::ApplicationActive); });
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        xcb_ = x11->connection();
    poller_ = new QTimer(context);
    poller_->setInterval(30);
    QObject::connect(poller_, &QTimer::timeout, context, [this] { pollPointer(); });
    // Raw presses see every click however short; polling stays as the fallback for
    // displays without XInput 2.
    if (xcb_)
        rawButtons_ = RawButtonWatcher::create(
            context,
            [this](int button) {
                if (button >= 4 && button <= 7)
                    return; // wheel steps are not clicks
                reportOutsidePress(button == 1   ? MouseEventType::LeftDown
                                   : button == 3 ? MouseEventType::RightDown
                                                 : MouseEventType::OtherDown);
            },
            [this] { deliverEscapeKey(); });
}

std::vector<Screen> QtDesktop::screens() const {
    std::vector<Screen> out;
    for (QScreen* s : QGuiApplication::screens())
        out.push_back({s->name().toStdString(), fromQt(s->geometry()),
                       fromQt(s->availableGeometry()), s->devicePixelRatio()});
    return out;
}

Point QtDesktop::mouseLocation() const {
    // During a tray's Activate the pointer is where the tray says; an X server reached
    // through a Wayland compositor has not seen it move over the bar.
    if (auto p = QtStatusItem::activationPoint())
        return *p;
    return fromQt(QCursor::pos());
}

bool QtDesktop::isDarkAppearance() const {
    // Read at every rebuild; only the UI thread talks to the portal.
    if (!appearance_)
        return false;
    return const_cast<QtDesktop*>(this)->appearance_->isDark(queue_.isMainThread());
}

bool QtDesktop::prefersHighContrast() const {
    return appearance_ && appearance_->prefersHighContrast();
}

void QtDesktop::activateIgnoringOtherApps() {
    Desktop::activateIgnoringOtherApps();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !QtPanelWindow::isPanelWidget(w))
            w->activateWindow();
}

std::shared_ptr<Window> QtDesktop::createPanel(const Rect& contentRect) {
    auto panel = std::make_shared<QtPanelWindow>(outsideCatcher_);
    panel->setFrame(contentRect);
    // A weak entry keeps the whole block make_shared allocated: drop those of panels gone.
    std::erase_if(panels_, [](const auto& weak) { return weak.expired(); });
    panels_.push_back(panel);
    return panel;
}

std::shared_ptr<StatusItem> QtDesktop::createStatusItem() {
    auto item = std::make_shared<QtStatusItem>();
    std::erase_if(items_, [](const auto& weak) { return weak.expired(); });
    items_.push_back(item);
    return item;
}

void QtDesktop::escapeMonitorsChanged() {
    if (rawButtons_)
        rawButtons_->setEnabled(hasGlobalMouseDownMonitors(), hasEscapeKeyMonitors());
}

void QtDesktop::globalMonitorsChanged() {
    if (rawButtons_) {
        rawButtons_->setEnabled(hasGlobalMouseDownMonitors(), hasEscapeKeyMonitors());
        return;
    }
    if (!poller_ || !xcb_)
        return;
    if (hasGlobalMouseDownMonitors()) {
        buttonsDown_ = currentButtons();
        poller_->start();
    } else {
        poller_->stop();
    }
}

std::uint16_t QtDesktop::currentButtons() const {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data;
    if (!screen)
        return 0;
    auto cookie = xcb_query_pointer(xcb_, screen->root);
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(xcb_, cookie, nullptr);
    if (!reply)
        return 0;
    std::uint16_t mask = reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3);
    std::free(reply);
    return mask;
}

// Other applications' clicks never reach us as events; X11 reports the pointer's button state
// to anyone who asks, so a newly pressed button with the pointer outside our panels and tray
// icons is a mouse down in another application.
void QtDesktop::pollPointer() {
    std::uint16_t now = currentButtons();
    std::uint16_t pressed = now & ~buttonsDown_;
    buttonsDown_ = now;
    if (!pressed)
        return;
    reportOutsidePress((pressed & XCB_BUTTON_MASK_1)   ? MouseEventType::LeftDown
                       : (pressed & XCB_BUTTON_MASK_3) ? MouseEventType::RightDown
                                                       : MouseEventType::OtherDown);
}

// A press with the pointer outside our panels and tray icons is a mouse down in another
// application (our own windows see theirs as ordinary events).
void QtDesktop::reportOutsidePress(MouseEventType type) {
    Point p = fromQt(QCursor::pos());
    for (const auto& weak : panels_)
        if (auto panel = weak.lock(); panel && panel->isVisible() && panel->frame().contains(p))
            return;
    for (const auto& weak : items_)
        if (auto item = weak.lock(); item && item->containsScreenPoint(p))
            return;
    MouseEvent e;
    e.type = type;
    e.locationInWindow = p;
    e.locationOnScreen = p;
    e.timestamp = queue_.mediaTime();
    deliverGlobalMouseDown(e);
}

} // namespace tk::qt
