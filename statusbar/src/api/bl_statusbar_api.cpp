// The exported C entry points. Each handle is a heap-held strong reference to its controller;
// everything the controller does happens on the UI thread of the current platform.
#include "brimlock_statusbar.h"

#include <memory>
#include <optional>
#include <string>

#include "controller/BLStatusBarController.h"
#include "model/BLUtf8.h"
#include "qt/QtPlatform.h"

namespace {

using Handle = std::shared_ptr<BLStatusBarController>;

} // namespace

extern "C" __attribute__((visibility("default"))) void*
bl_statusbar_create(bl_statusbar_refresh_cb onRefresh, bl_statusbar_show_cb onShow,
                    bl_statusbar_open_hide_cb onOpenHide, bl_statusbar_quit_cb onQuit,
                    bl_statusbar_select_provider_cb onSelectProvider,
                    bl_statusbar_refresh_account_cb onRefreshAccount) {
    const tk::Platform* platform = tk::qt::ensureUiPlatform();
    if (!platform)
        return nullptr;
    Handle* handle = nullptr;
    platform->mainQueue.sync([&] {
        auto controller = BLStatusBarController::initWithRefresh(
            onRefresh, onShow, onOpenHide, onQuit, onSelectProvider, onRefreshAccount);
        if (controller)
            handle = new Handle(std::move(controller));
    });
    return handle;
}

extern "C" __attribute__((visibility("default"))) void bl_statusbar_update(void* handle,
                                                                           const char* json) {
    if (!handle)
        return;
    const tk::Platform* platform = tk::currentPlatform();
    if (!platform)
        return;
    // Copy before returning; text that is not UTF-8 yields no string ("{}").
    std::optional<std::string> text;
    if (json) {
        std::string copy(json);
        if (BLIsValidUtf8(copy))
            text = std::move(copy);
    }
    Handle controller = *static_cast<Handle*>(handle);
    // An apply step already queued will take this newer document in place of the one it was
    // queued for: what the panel shows is at most one rebuild behind the host, and dispose waits
    // behind one step, not behind everything ever sent.
    if (!controller->offerDocument(std::move(text)))
        return;
    platform->mainQueue.async([controller = std::move(controller)]() mutable {
        controller->applyOfferedDocument();
        // The last reference may be this one (a late update after dispose); it is dropped
        // here, on the UI thread.
        controller.reset();
    });
}

extern "C" __attribute__((visibility("default"))) void bl_statusbar_dispose(void* handle) {
    if (!handle)
        return;
    const tk::Platform* platform = tk::currentPlatform();
    if (!platform)
        return;
    auto* owned = static_cast<Handle*>(handle);
    platform->mainQueue.sync([owned] {
        (*owned)->dispose();
        delete owned;
    });
}
