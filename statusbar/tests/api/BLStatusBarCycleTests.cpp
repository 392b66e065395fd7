// Many panels created and disposed through the shared library on the real Qt backend
// (offscreen, the library's own UI thread): a disposed panel leaves nothing behind.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#include "brimlock_statusbar.h"

namespace {

const char* const kDocument =
    R"({"layout":"OneLine","accounts":[{"id":"a","provider":"GROK","refreshable":true,)"
    R"("windows":[{"label":"5h","usedPct":40}]}],"tooltip":"busy host"})";

bool cycle() {
    void* handle = bl_statusbar_create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!handle)
        return false;
    bl_statusbar_update(handle, kDocument);
    bl_statusbar_dispose(handle);
    return true;
}

} // namespace

TEST(StatusBarCycles, TwoThousandCreateDisposeCyclesLeaveMemoryFlat) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The first panels bring Qt's and the library's process-wide state into being.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(cycle());
    // The allocator's own count of bytes in use, over all arenas (the UI thread has its own).
    const std::size_t afterWarmUp = mallinfo2().uordblks;
    for (int i = 0; i < 1'800; ++i)
        ASSERT_TRUE(cycle());
    const std::size_t atEnd = mallinfo2().uordblks;
    // Anything kept per panel shows here as hundreds of kilobytes.
    EXPECT_LT(atEnd, afterWarmUp + 64 * 1024)
        << "grew by " << (atEnd - afterWarmUp) << " bytes over 1800 cycles";
}
