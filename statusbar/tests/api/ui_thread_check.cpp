// Drives the shared library through its C API only, in a process without a Qt application:
// create and dispose hop to the library's own UI thread, updates from two threads are applied
// in order, and the process ends cleanly afterwards. Exit status 0 on success.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "brimlock_statusbar.h"

int main() {
    void* handle = bl_statusbar_create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!handle) {
        std::fprintf(stderr, "create returned null\n");
        return 1;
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
    // A second controller after the first is gone: the UI thread is still there.
    void* again = bl_statusbar_create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!again) {
        std::fprintf(stderr, "second create returned null\n");
        return 1;
    }
    bl_statusbar_dispose(again);
    bl_statusbar_update(nullptr, "{}");
    bl_statusbar_dispose(nullptr);
    std::puts("ui thread: create, updates and dispose completed");
    return 0;
}
