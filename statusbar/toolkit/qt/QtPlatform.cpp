#include "QtPlatform.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QMetaObject>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <xcb/xcb.h>

#include "../Window.h"
#include "QtCanvas.h"
#include "QtImageImpl.h"
#include "QtRawButtonWatcher.h"

namespace tk::qt {

namespace {

// Global coordinates: ours have the origin at the bottom-left of the primary screen and y up;
// Qt's have it at the top-left with y down. Conversion happens here and nowhere else.
QRect primaryGeometry() {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect(0, 0, 0, 0);
}

Rect fromQt(const QRect& r) {
    QRect p = primaryGeometry();
    double bottom = p.y() + p.height();
    return {static_cast<double>(r.x() - p.x()), bottom - (r.y() + r.height()),
            static_cast<double>(r.width()), static_cast<double>(r.height())};
}

Point fromQt(const QPoint& q) {
    QRect p = primaryGeometry();
    return {static_cast<double>(q.x() - p.x()), static_cast<double>(p.y() + p.height() - q.y())};
}

QRect toQt(const Rect& r) {
    QRect p = primaryGeometry();
    double bottom = p.y() + p.height();
    return QRect(static_cast<int>(std::lround(r.minX() + p.x())),
                 static_cast<int>(std::lround(bottom - r.maxY())),
                 static_cast<int>(std::lround(r.width())),
                 static_cast<int>(std::lround(r.height())));
}

class QtPlatformImpl;

class PanelWidget;

class QtPanelWindow final : public Window {
public:
    QtPanelWindow();
    ~QtPanelWindow() override;
    PanelWidget* widget() const { return widget_; }

protected:
    void frameDidChange() override;
    void visibilityDidChange() override;
    void displayRequested() override;

private:
    PanelWidget* widget_;
};

class PanelWidget final : public QWidget {
public:
    explicit PanelWidget(QtPanelWindow& window)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint),
          window_(window) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        frameTimer_.setSingleShot(true);
        frameTimer_.setInterval(16);
        QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { update(); });
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::ToolTip)
            return QWidget::event(e);
        // The tooltip of the view under the pointer, or of its nearest ancestor that has one.
        auto* help = static_cast<QHelpEvent*>(e);
        std::string tip;
        if (const auto& root = window_.contentView()) {
            Point inWindow{static_cast<double>(help->pos().x()),
                           static_cast<double>(height() - help->pos().y())};
            for (View* v = root->hitTest(inWindow); v && tip.empty(); v = v->superview())
                tip = v->toolTip();
        }
        if (tip.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
        return true;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QtCanvas canvas(painter);
        window_.paint(canvas);
        // Animations are evaluated at paint time: keep painting while any is running.
        if (window_.hasRunningAnimations() && !frameTimer_.isActive())
            frameTimer_.start();
    }
    void mousePressEvent(QMouseEvent* e) override { deliver(e, true); }
    void mouseReleaseEvent(QMouseEvent* e) override { deliver(e, false); }
    void mouseMoveEvent(QMouseEvent* e) override {
        MouseEvent ev = make(e->position(), e->globalPosition());
        ev.type =
            (e->buttons() & Qt::LeftButton) ? MouseEventType::LeftDragged : MouseEventType::Moved;
        platform().deliverEvent(window_, ev);
    }
    void wheelEvent(QWheelEvent* e) override {
        MouseEvent ev = make(e->position(), e->globalPosition());
        ev.type = MouseEventType::ScrollWheel;
        if (!e->pixelDelta().isNull()) {
            ev.hasPreciseScrollingDeltas = true;
            ev.scrollingDeltaX = e->pixelDelta().x();
            ev.scrollingDeltaY = e->pixelDelta().y();
        } else {
            // One wheel notch is 120 units of an eighth of a degree: one line.
            ev.scrollingDeltaX = e->angleDelta().x() / 120.0;
            ev.scrollingDeltaY = e->angleDelta().y() / 120.0;
        }
        platform().deliverEvent(window_, ev);
    }
    void leaveEvent(QEvent*) override { window_.updateTracking({-1e9, -1e9}); }

private:
    MouseEvent make(QPointF local, QPointF global) const {
        MouseEvent ev;
        ev.window = &window_;
        // Window coordinates have y up from the bottom of the content.
        ev.locationInWindow = {local.x(), height() - local.y()};
        ev.locationOnScreen = fromQt(global.toPoint());
        ev.timestamp = platform().mediaTime();
        return ev;
    }
    void deliver(QMouseEvent* e, bool down) {
        MouseEvent ev = make(e->position(), e->globalPosition());
        switch (e->button()) {
        case Qt::LeftButton:
            ev.type = down ? MouseEventType::LeftDown : MouseEventType::LeftUp;
            break;
        case Qt::RightButton:
            ev.type = down ? MouseEventType::RightDown : MouseEventType::RightUp;
            break;
        default:
            ev.type = down ? MouseEventType::OtherDown : MouseEventType::OtherUp;
            break;
        }
        platform().deliverEvent(window_, ev);
    }

    QtPanelWindow& window_;
    QTimer frameTimer_;
};

QtPanelWindow::QtPanelWindow() : widget_(new PanelWidget(*this)) {
    isPanel_ = true;
}
QtPanelWindow::~QtPanelWindow() {
    delete widget_;
}

void QtPanelWindow::frameDidChange() {
    widget_->setGeometry(toQt(frame()));
}

void QtPanelWindow::visibilityDidChange() {
    if (isVisible()) {
        widget_->setGeometry(toQt(frame()));
        widget_->show();
        widget_->raise();
    } else {
        widget_->hide();
    }
}

void QtPanelWindow::displayRequested() {
    widget_->update();
}

// Renders a template image for the tray: black on light desktops, white on dark ones.
QIcon trayIcon(const Image& image, bool dark) {
    QIcon icon;
    if (!image)
        return icon;
    Size pts = image.size();
    for (int scale : {1, 2}) {
        int w = std::max(1, static_cast<int>(std::ceil(pts.width * scale)));
        int h = std::max(1, static_cast<int>(std::ceil(pts.height * scale)));
        Image bitmap = image.rasterized(w, h);
        QImage q = bitmap.impl()->bitmap;
        if (image.isTemplate()) {
            QPainter p(&q);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(q.rect(), dark ? Qt::white : Qt::black);
        }
        QPixmap pixmap = QPixmap::fromImage(q);
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

class QtStatusItem final : public StatusItem {
public:
    explicit QtStatusItem(bool dark) : tray_(new QSystemTrayIcon()), dark_(dark) {
        QObject::connect(
            tray_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
                // A second press soon after the first arrives as a double
                // click; it is still one more click on the status item.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    performClick();
            });
    }
    ~QtStatusItem() override { delete tray_; }

    std::optional<Rect> buttonRectOnScreen() const override {
        if (!tray_)
            return std::nullopt;
        QRect g = tray_->geometry();
        if (!g.isValid() || g.width() <= 0 || g.height() <= 0)
            return std::nullopt;
        return fromQt(g);
    }
    bool containsScreenPoint(Point p) const {
        auto r = buttonRectOnScreen();
        return r && r->contains(p);
    }

protected:
    void appearanceDidChange() override {
        if (!tray_)
            return;
        tray_->setIcon(trayIcon(image(), dark_));
        tray_->setToolTip(QString::fromStdString(toolTip()));
        // Shown once it has an icon: the tray shows nothing useful before.
        if (image() && !tray_->isVisible())
            tray_->show();
    }
    void didRemove() override {
        delete tray_;
        tray_ = nullptr;
    }

private:
    QSystemTrayIcon* tray_;
    bool dark_;
};

QDBusMessage portalColorSchemeRequest() {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop",
                                                       "/org/freedesktop/portal/desktop",
                                                       "org.freedesktop.portal.Settings", "Read");
    call << QString("org.freedesktop.appearance") << QString("color-scheme");
    return call;
}

// The portal's answer: 1 prefers dark, 2 prefers light; 0 (no preference), errors and anything
// else give none.
std::optional<bool> portalPrefersDark(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant v = reply.arguments().first().value<QDBusVariant>().variant();
    if (v.canConvert<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    uint scheme = v.toUInt(&ok);
    if (!ok || scheme == 0 || scheme > 2)
        return std::nullopt;
    return scheme == 1;
}

bool paletteLooksDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

// A task on Qt's event queue. Tasks hold controllers, and a controller's destruction deletes
// widgets, which takes Qt's posted-event lock; when the application object is torn down with
// tasks still queued, Qt destroys them while holding that lock. A task that never ran is
// therefore let go without destroying what it holds once the application is closing down:
// the process is ending anyway.
// Set once the process has begun to exit while the library's own UI thread runs.
std::atomic<bool> closing{false};

class QueuedTask {
public:
    explicit QueuedTask(Platform::Task task)
        : task_(std::make_shared<Platform::Task>(std::move(task))) {}
    QueuedTask(const QueuedTask&) = default;
    QueuedTask& operator=(const QueuedTask&) = default;
    ~QueuedTask() {
        if (task_ && task_.use_count() == 1 && *task_ && QCoreApplication::closingDown())
            keepForever(std::move(task_));
    }
    void operator()() const {
        // Run once, then drop what the task holds here, on the UI thread, not with the event.
        Platform::Task task = std::move(*task_);
        *task_ = nullptr;
        if (!task)
            return;
        // While the process exits, no more work: painting and destroying widgets would touch
        // statics that exit may already have destroyed.
        if (closing.load()) {
            keepForever(std::make_shared<Platform::Task>(std::move(task)));
            return;
        }
        task();
    }

private:
    static void keepForever(std::shared_ptr<Platform::Task> task) {
        static std::mutex mutex;
        static auto* kept = new std::vector<std::shared_ptr<Platform::Task>>();
        std::lock_guard lock(mutex);
        kept->push_back(std::move(task));
    }

    std::shared_ptr<Platform::Task> task_;
};

class QtPlatformImpl final : public Platform {
public:
    explicit QtPlatformImpl(QThread* uiThread) : context_(new QObject()) {
        context_->moveToThread(uiThread);
        start_ = std::chrono::steady_clock::now();
    }

    // Runs on the UI thread once the platform is current.
    void setUp() {
        // One blocking read at start, so the first panel already has the right theme; later
        // reads are asynchronous (see isDarkAppearance).
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected())
            portalDark_ =
                portalPrefersDark(bus.call(portalColorSchemeRequest(), QDBus::Block, 200));
        setApplicationActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
        QObject::connect(
            qGuiApp, &QGuiApplication::applicationStateChanged, context_,
            [this](Qt::ApplicationState s) { setApplicationActive(s == Qt::ApplicationActive); });
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            xcb_ = x11->connection();
        poller_ = new QTimer(context_);
        poller_->setInterval(30);
        QObject::connect(poller_, &QTimer::timeout, context_, [this] { pollPointer(); });
        // Raw presses see every click however short; polling stays as the fallback for
        // displays without XInput 2.
        if (xcb_)
            rawButtons_ = RawButtonWatcher::create(context_, [this](int button) {
                if (button >= 4 && button <= 7)
                    return; // wheel steps are not clicks
                reportOutsidePress(button == 1   ? MouseEventType::LeftDown
                                   : button == 3 ? MouseEventType::RightDown
                                                 : MouseEventType::OtherDown);
            });
    }

    void async(Task task) override {
        QMetaObject::invokeMethod(context_, QueuedTask(std::move(task)), Qt::QueuedConnection);
    }
    void after(double seconds, Task task) override {
        int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
        if (!isMainThread()) {
            async([this, ms, task = std::move(task)]() mutable {
                QTimer::singleShot(ms, context_, QueuedTask(std::move(task)));
            });
            return;
        }
        QTimer::singleShot(ms, context_, QueuedTask(std::move(task)));
    }
    void sync(const Task& task) override {
        if (isMainThread()) {
            task();
            return;
        }
        QMetaObject::invokeMethod(
            context_, [&task] { task(); }, Qt::BlockingQueuedConnection);
    }
    bool isMainThread() const override { return QThread::currentThread() == context_->thread(); }
    double mediaTime() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    std::vector<Screen> screens() const override {
        std::vector<Screen> out;
        for (QScreen* s : QGuiApplication::screens())
            out.push_back({s->name().toStdString(), fromQt(s->geometry()),
                           fromQt(s->availableGeometry()), s->devicePixelRatio()});
        return out;
    }
    Point mouseLocation() const override { return fromQt(QCursor::pos()); }
    // The desktop's colour-scheme setting where its portal publishes one, else the lightness
    // of the default window colour. Asked at every rebuild: the answer in hand is used and a
    // fresh one is requested for the next time, so a rebuild never waits on D-Bus.
    bool isDarkAppearance() const override {
        const_cast<QtPlatformImpl*>(this)->refreshPortalColorScheme();
        return portalDark_ ? *portalDark_ : paletteLooksDark();
    }

    void activateIgnoringOtherApps() override {
        Platform::activateIgnoringOtherApps();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !dynamic_cast<PanelWidget*>(w))
                w->activateWindow();
    }

    std::shared_ptr<Window> createPanel(const Rect& contentRect) override {
        auto panel = std::make_shared<QtPanelWindow>();
        panel->setFrame(contentRect);
        panels_.push_back(panel);
        return panel;
    }

    std::shared_ptr<StatusItem> createStatusItem() override {
        auto item = std::make_shared<QtStatusItem>(isDarkAppearance());
        items_.push_back(item);
        return item;
    }

protected:
    void globalMonitorsChanged() override {
        if (rawButtons_) {
            rawButtons_->setEnabled(hasGlobalMouseDownMonitors());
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

private:
    std::uint16_t currentButtons() const {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data;
        if (!screen)
            return 0;
        auto cookie = xcb_query_pointer(xcb_, screen->root);
        xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(xcb_, cookie, nullptr);
        if (!reply)
            return 0;
        std::uint16_t mask =
            reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3);
        std::free(reply);
        return mask;
    }

    // Other applications' clicks never reach us as events; X11 reports the pointer's button
    // state to anyone who asks, so a newly pressed button with the pointer outside our panels
    // and tray icons is a mouse down in another application.
    void pollPointer() {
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
    void reportOutsidePress(MouseEventType type) {
        Point p = fromQt(QCursor::pos());
        for (const auto& weak : panels_)
            if (auto panel = weak.lock(); panel && panel->isVisible() && panel->frame().contains(p))
                return;
        for (const auto& weak : items_)
            if (auto item = weak.lock(); item && item->containsScreenPoint(p))
                return;
        MouseEvent e;
        e.type = type;
        e.locationOnScreen = p;
        e.locationInWindow = p;
        e.timestamp = mediaTime();
        deliverGlobalMouseDown(e);
    }

    QObject* context_;
    QTimer* poller_ = nullptr;
    std::unique_ptr<RawButtonWatcher> rawButtons_;
    xcb_connection_t* xcb_ = nullptr;
    std::uint16_t buttonsDown_ = 0;
    std::chrono::steady_clock::time_point start_;
    void refreshPortalColorScheme() {
        if (portalReadPending_ || !isMainThread())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        portalReadPending_ = true;
        auto* watcher =
            new QDBusPendingCallWatcher(bus.asyncCall(portalColorSchemeRequest(), 500), context_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_,
                         [this](QDBusPendingCallWatcher* w) {
                             portalDark_ = portalPrefersDark(w->reply());
                             portalReadPending_ = false;
                             w->deleteLater();
                         });
    }

    std::optional<bool> portalDark_;
    bool portalReadPending_ = false;
    std::vector<std::weak_ptr<QtPanelWindow>> panels_;
    std::vector<std::weak_ptr<QtStatusItem>> items_;
};

// Whether a QApplication can start here. Qt aborts the whole process when its platform cannot
// connect, so an X display is tried first; the host then gets no handle instead of a crash.
bool displayAvailable() {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa && *qpa && std::strncmp(qpa, "xcb", 3) != 0)
        return true;
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!qpa || !*qpa) && wl && *wl)
        return true;
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x)
        return false;
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    bool ok = probe && xcb_connection_has_error(probe) == 0;
    if (probe)
        xcb_disconnect(probe);
    return ok;
}

std::thread& ownUiThread() {
    static std::thread thread;
    return thread;
}

struct UiThreadState {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
};

UiThreadState& uiThreadState() {
    static auto* state = new UiThreadState(); // outlives every static destructor
    return *state;
}

// At exit the UI thread must not run on while the process tears down its statics: stop its
// work and its event loop and wait for it, unless it is stuck (a host callback that never
// returns). Exit destroys statics in the reverse order of their creation, interleaved with
// handlers like this one, so the handler is registered again after the UI thread has created
// what it needs (see warmUp) and at every create: the latest registration runs first.
void stopOwnUiThread() {
    closing = true;
    std::thread& thread = ownUiThread();
    if (!thread.joinable())
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    UiThreadState& state = uiThreadState();
    std::unique_lock lock(state.mutex);
    if (state.cv.wait_for(lock, std::chrono::seconds(2), [&] { return state.finished; })) {
        lock.unlock();
        thread.join();
        return;
    }
    thread.detach();
}

// Touches once what painting, text and SVG rendering create lazily as statics, so that they
// exist before the exit handler is registered.
void warmUp() {
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QtCanvas canvas(painter);
    Path path;
    path.addEllipse({1, 1, 6, 6});
    canvas.fillPath(path, Color::black(), FillRule::EvenOdd);
    canvas.drawText("0", Font::system(11, FontWeight::Medium), Color::black(), {0, 0});
    canvas.beginTransparencyLayer({0, 0, 8, 8}, 0.5);
    canvas.endTransparencyLayer();
    painter.end();
    (void)Image::fromSVG(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)", 4, 4);
    (void)QPixmap::fromImage(image);
}

} // namespace

Platform* ensureUiPlatform() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (Platform* p = currentPlatform()) {
        if (ownUiThread().joinable())
            std::atexit(stopOwnUiThread);
        return p;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // A console-only application has no event loop for windows and tray icons.
        if (!qobject_cast<QGuiApplication*>(app))
            return nullptr;
        // Never freed: the platform lives as long as the process's application object.
        auto* platform = new QtPlatformImpl(app->thread());
        setCurrentPlatform(platform);
        platform->sync([platform] { platform->setUp(); });
        return platform;
    }
    if (!displayAvailable())
        return nullptr;
    // No application in the process: start a UI thread that owns one. It runs for the rest of
    // the process's life, like the host's own main loop would.
    std::promise<QtPlatformImpl*> started;
    auto ready = started.get_future();
    ownUiThread() = std::thread([&started] {
        static int argc = 1;
        static char name[] = "brimlock-statusbar";
        static char* argv[] = {name, nullptr};
        // Never deleted: controllers the host did not dispose still hold windows and icons.
        auto* app = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        auto* platform = new QtPlatformImpl(QThread::currentThread());
        setCurrentPlatform(platform);
        platform->setUp();
        warmUp();
        std::atexit(stopOwnUiThread);
        started.set_value(platform);
        app->exec();
        std::lock_guard lock(uiThreadState().mutex);
        uiThreadState().finished = true;
        uiThreadState().cv.notify_all();
    });
    QtPlatformImpl* platform = ready.get();
    std::atexit(stopOwnUiThread);
    return platform;
}

} // namespace tk::qt
