// A host in miniature: create, two updates and dispose through the installed library.
#include <brimlock_statusbar.h>

#include <cstdio>
#include <cstdlib>

int main() {
    // No display is needed to check the installed tree.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    void* handle = bl_statusbar_create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!handle) {
        std::fprintf(stderr, "bl_statusbar_create returned null\n");
        return 1;
    }
    bl_statusbar_update(handle, "{\"accounts\":[]}");
    bl_statusbar_update(handle, nullptr);
    bl_statusbar_dispose(handle);
    std::puts("status panel library: create, update, dispose");
    return 0;
}
