// The UI thread: the process's own QGuiApplication thread, or one the library starts with a
// QApplication of its own; and how that thread ends when the process exits.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QThread>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "QtCanvas.h"
#include "QtDesktop.h"
#include "QtDisplayRoute.h"
#include "QtMainQueue.h"
#include "QtPlatform.h"
#include "QtTaskQueue.h"
#include "QtTextEngine.h"

namespace tk::qt {

namespace {

// The backend's parts on one UI thread, installed together. Never freed: the platform lives as
// long as the process's application object.
struct QtParts {
    explicit QtParts(QThread* uiThread) : queue(uiThread), desktop(queue) {}
    QtMainQueue queue;
    QtDesktop desktop;
    QtTextEngine textEngine;
    Platform platform{queue, desktop, textEngine};
};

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
// what it needs (see warmUp) and at later creates: the latest registration runs first. Statics
// come into being with a host's first panels, so the later registrations are at the 2nd, 4th,
// 8th ... create: a host that creates panels for days leaves a few dozen records, not one each.
// Stops, on the UI thread, what Qt's process-wide statics hold of it: their destructors run
// later on whichever thread calls exit, and a QObject whose timer still runs on another thread
// makes Qt warn there. The pixmap cache (tray icons fill it) keeps a flush timer.
void releaseUiThreadTimers() {
    QPixmapCache::clear();
}

void stopOwnUiThread() {
    markProcessExiting();
    std::thread& thread = ownUiThread();
    if (!thread.joinable())
        return;
    // exit() from a host callback, on the UI thread itself: nothing to wait for.
    if (thread.get_id() == std::this_thread::get_id()) {
        releaseUiThreadTimers();
        thread.detach();
        return;
    }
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
    QPixmap pixmap = QPixmap::fromImage(image);
    // A lookup brings the pixmap cache into being (clearing alone does not).
    (void)QPixmapCache::find(QStringLiteral("brimlock-warm-up"), &pixmap);
}

} // namespace

const Platform* ensureUiPlatform() {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (const Platform* p = currentPlatform()) {
        static std::uint64_t creates = 1;
        ++creates;
        if (ownUiThread().joinable() && std::has_single_bit(creates))
            std::atexit(stopOwnUiThread);
        return p;
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // A console-only application has no event loop for windows and tray icons.
        if (!qobject_cast<QGuiApplication*>(app))
            return nullptr;
        auto* parts = new QtParts(app->thread());
        setCurrentPlatform(&parts->platform);
        parts->queue.sync([parts] { parts->desktop.setUp(); });
        return &parts->platform;
    }
    std::optional<std::string> route = chooseOwnPlatform();
    if (!route)
        return nullptr;
    // No application in the process: start a UI thread that owns one. It runs for the rest of
    // the process's life, like the host's own main loop would.
    std::promise<const Platform*> started;
    auto ready = started.get_future();
    ownUiThread() = std::thread([&started, route = std::move(*route)] {
        // Qt keeps argv for the application's life; the platform is passed here rather than
        // through the environment, which the host and its children share.
        static std::string platformName;
        platformName = route;
        static int argc = 3;
        static char name[] = "brimlock-statusbar";
        static char option[] = "-platform";
        static char* argv[] = {name, option, platformName.data(), nullptr};
        // Never deleted: controllers the host did not dispose still hold windows and icons.
        auto* app = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        auto* parts = new QtParts(QThread::currentThread());
        setCurrentPlatform(&parts->platform);
        parts->desktop.setUp();
        warmUp();
        std::atexit(stopOwnUiThread);
        started.set_value(&parts->platform);
        app->exec();
        releaseUiThreadTimers();
        std::lock_guard lock(uiThreadState().mutex);
        uiThreadState().finished = true;
        uiThreadState().cv.notify_all();
    });
    const Platform* platform = ready.get();
    std::atexit(stopOwnUiThread);
    return platform;
}

} // namespace tk::qt
