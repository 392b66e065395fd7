// The test process's own Qt runs offscreen: the displays of these suites belong to the panel
// under test, not to the test. Text is measured here as the panel measures it (same
// fontconfig, same DejaVu Sans), and screenshots are read with QImage.
#include <gtest/gtest.h>

#include <cstdlib>

#include "qt/testing/TestPlatform.h"

namespace {

class OffscreenQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        tk::testing::ensureGuiApplication();
    }
};

[[maybe_unused]] ::testing::Environment* const offscreenQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new OffscreenQtEnvironment);

} // namespace
