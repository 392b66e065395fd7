// The watcher of other applications' presses and Escape keys, on a real X server with real
// XTEST input: what it reports is what happened while it watched, nothing from before.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BLDisplaySuite.h"
#include "qt/QtRawButtonWatcher.h"

#include <QCoreApplication>
#include <QObject>

using desktop::capture;
using desktop::waitUntil;

namespace {

class BLRawInput : public desktop::DisplaySuite {};

// An Escape that arrives while the watcher is being switched off (the panel closing through
// another route) belongs to the panel that closed: switched on again for the next panel, the
// watcher must not report it when the next event wakes it.
TEST_F(BLRawInput, AnEscapeFromBeforeTheWatcherWasSwitchedOffIsNeverReported) {
    ::setenv("DISPLAY", display->name().c_str(), 1);
    QObject context;
    int escapes = 0;
    int presses = 0;
    auto watcher = tk::qt::RawButtonWatcher::create(
        &context, [&](int) { ++presses; }, [&] { ++escapes; });
    ASSERT_TRUE(watcher) << "no XInput 2 on " << display->name();
    watcher->setEnabled(true, true);
    QCoreApplication::processEvents();

    // The key reaches the watcher's socket; before the UI thread reads it, the panel closes
    // and reopens.
    capture({"xdotool", "key", "Escape"}, display->env());
    watcher->setEnabled(false, false);
    watcher->setEnabled(true, true);
    capture({"xdotool", "mousemove", "300", "300", "click", "1"}, display->env());
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return presses > 0;
    })) << "the press was never reported";
    EXPECT_EQ(escapes, 0);

    // And an Escape while it watches is reported once.
    capture({"xdotool", "key", "Escape"}, display->env());
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return escapes > 0;
    }));
    EXPECT_EQ(escapes, 1);
}

} // namespace
