// Drives the shared library through its C API only, on the real Qt backend (offscreen):
//   ui_thread_check             no Qt application in the process: the library starts its own
//                               UI thread; create and dispose hop to it from here.
//   ui_thread_check --host-app  the process runs its own QApplication: the library uses its
//                               thread, from a worker thread and from the UI thread itself.
//   ui_thread_check --exit-busy the process exits with updates still queued and the controller
//                               never disposed; the exit must still be clean.
//   ui_thread_check --no-display  no display can be reached: create returns null, and the
//                               process lives on.
// Exit status 0 on success.
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "brimlock_statusbar.h"

namespace {

// Create, updates from two threads, bad text, dispose, and a second controller after it.
bool exercise() {
    void* handle = bl_statusbar_create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!handle) {
        std::fprintf(stderr, "create returned null\n");
        return false;
    }
    auto send = [handle](int thread) {
        for (int i = 0; i < 200; ++i) {
            std::string doc = "{\"thread\":" + std::to_string(thread) +
                              ",\"seq\":" + std::to_string(i) + ",\"accounts\":[]}";
            bl_statusbar_update(handle, doc.c_str());
        }
    };
    std::thread a(send, 1), b(send, 2);
    a.join();
    b.join();
    bl_statusbar_update(handle, nullptr);
    bl_statusbar_update(handle, "\xff\xfe not UTF-8");
    bl_statusbar_dispose(handle);
    void* again = bl_statusbar_create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!again) {
        std::fprintf(stderr, "second create returned null\n");
        return false;
    }
    bl_statusbar_dispose(again);
    bl_statusbar_update(nullptr, "{}");
    bl_statusbar_dispose(nullptr);
    return true;
}

int withHostApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    std::atomic<bool> ok{true};
    std::thread worker([&] {
        ok = exercise() && ok;
        // Now on the UI thread itself: create and dispose run at once there.
        QMetaObject::invokeMethod(&app, [&] {
            void* handle =
                bl_statusbar_create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (!handle) {
                ok = false;
            } else {
                bl_statusbar_update(handle, "{}");
                bl_statusbar_dispose(handle);
            }
            QApplication::quit();
        });
    });
    app.exec();
    worker.join();
    if (!ok)
        return 1;
    std::puts("host application: the library ran on its thread");
    return 0;
}

// Kept reachable on purpose: the host never disposes it.
void* undisposed = nullptr;

int exitWithQueuedWork() {
    undisposed = bl_statusbar_create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!undisposed)
        return 1;
    for (int i = 0; i < 500; ++i)
        bl_statusbar_update(undisposed, "{\"accounts\":[],\"darkTheme\":true}");
    std::puts("exiting with updates queued");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--no-display") == 0) {
        void* handle = bl_statusbar_create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        bl_statusbar_update(handle, "{}");
        bl_statusbar_dispose(handle);
        std::puts(handle ? "create succeeded without a display" : "no display: no handle");
        return handle ? 1 : 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--exit-busy") == 0)
        return exitWithQueuedWork();
    if (argc > 1 && std::strcmp(argv[1], "--host-app") == 0)
        return withHostApplication(argc, argv);
    if (!exercise())
        return 1;
    std::puts("own UI thread: create, updates and dispose completed");
    return 0;
}
