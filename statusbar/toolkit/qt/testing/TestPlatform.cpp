#include "TestPlatform.h"

#include <QGuiApplication>
#include <cstdlib>

namespace tk::testing {

void ensureGuiApplication() {
    if (QCoreApplication::instance())
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "brimlock-tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends; tests share it.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

TestPlatform::TestPlatform() : TestDesktop(static_cast<const TestMainQueue&>(*this)) {
    ensureGuiApplication();
    previous_ = currentPlatform();
    setCurrentPlatform(&parts_);
}

TestPlatform::~TestPlatform() {
    // Tasks may hold views and controllers; drop them while this platform is still current.
    discardPending();
    closeApplicationWindows();
    setCurrentPlatform(previous_);
}

} // namespace tk::testing

// Fontconfig keeps one-time allocations (its pattern and charset caches) reachable only through
// pointers it hides from the leak checker; reporting them would bury real leaks. Read only by
// LeakSanitizer, in builds that have it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
