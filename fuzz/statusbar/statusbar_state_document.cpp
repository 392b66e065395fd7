// Feeds each input as a state document to one live controller whose panel stays open, then lets
// the main queue and the clock run so that rebuilds, spins and delayed work all happen.
#include <cstddef>
#include <cstdint>
#include <string>

#include "brimlock_statusbar.h"
#include "controller/BLStatusBarController.h"
#include "qt/testing/TestPlatform.h"

namespace {

tk::testing::TestPlatform* platform = nullptr;
void* handle = nullptr;

void ignore() {}
void ignoreText(const char*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform = new tk::testing::TestPlatform();
    handle = bl_statusbar_create(ignore, ignore, ignore, ignore, ignoreText, ignoreText);
    if (!handle)
        return 1;
    platform->clickStatusItem();
    platform->runPending();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The host hands over NUL-terminated text; bytes after an embedded NUL are not part of it.
    std::string text(reinterpret_cast<const char*>(data), size);
    bl_statusbar_update(handle, text.c_str());
    platform->runPending();
    // The panel may have been closed by nothing but a toggle; keep it open for the next input.
    auto& controller = **static_cast<std::shared_ptr<BLStatusBarController>*>(handle);
    if (!controller.isPanelVisible()) {
        platform->clickStatusItem();
        platform->runPending();
    }
    platform->advance(0.5);
    return 0;
}
