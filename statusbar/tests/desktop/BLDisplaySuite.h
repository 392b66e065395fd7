// A test suite that shares one private X display with a tray among its tests, each test skipped
// where the display cannot be started.
#pragma once

#include <gtest/gtest.h>

#include "BLDesktopSession.h"

namespace desktop {

class DisplaySuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display = new Display(); }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }
    void SetUp() override {
        if (display->name().empty())
            GTEST_SKIP() << display->missing;
    }

    static inline Display* display = nullptr;
};

} // namespace desktop
