// A host process for exit and create tests, linked against the shared library:
//   bl_exit_host MODE
// It creates a controller, applies a document and prints "ready"; then it waits for the line
// "go" on standard input (so the test can first see the item in the tray) and ends as MODE says:
//   return-queued  queues updates and returns from main without dispose
//   exit-queued    queues updates and calls exit(0) without dispose
//   disposed       disposes and returns from main
//   in-callback    waits for the panel to open; onShow calls exit(0) on the UI thread
//   no-display     expects create to return null; update and dispose take the null handle
// Exit status 0 when the host ended the way it chose.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "brimlock_statusbar.h"

namespace {

void exitFromCallback() {
    std::puts("exiting from onShow");
    std::fflush(stdout);
    std::exit(0);
}

void waitForGo() {
    std::string line;
    while (std::getline(std::cin, line))
        if (line == "go")
            return;
}

void queueUpdates(void* handle) {
    for (int i = 0; i < 500; ++i) {
        const std::string doc = "{\"tooltip\":\"update " + std::to_string(i) +
                                "\",\"accounts\":[],\"darkTheme\":" + (i % 2 ? "true" : "false") +
                                "}";
        bl_statusbar_update(handle, doc.c_str());
    }
}

// Kept reachable: the host that never disposes still holds its handle.
void* handle = nullptr;

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool inCallback = mode == "in-callback";
    handle = bl_statusbar_create(nullptr, inCallback ? exitFromCallback : nullptr, nullptr, nullptr,
                                 nullptr, nullptr);
    if (mode == "no-display") {
        bl_statusbar_update(handle, "{}");
        bl_statusbar_dispose(handle);
        std::puts(handle ? "created" : "no handle");
        return handle ? 1 : 0;
    }
    if (!handle) {
        std::puts("create returned null");
        return 1;
    }
    bl_statusbar_update(handle, "{\"tooltip\":\"exit test\",\"accounts\":[]}");
    std::puts("ready");
    std::fflush(stdout);
    if (inCallback) {
        waitForGo();
        return 3; // the callback should have ended the process first
    }
    waitForGo();
    if (mode == "return-queued") {
        queueUpdates(handle);
        return 0;
    }
    if (mode == "exit-queued") {
        queueUpdates(handle);
        std::exit(0);
    }
    if (mode == "disposed") {
        queueUpdates(handle);
        bl_statusbar_dispose(handle);
        return 0;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
