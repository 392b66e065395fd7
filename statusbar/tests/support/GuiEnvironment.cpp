// Text measuring and painting need a GUI application, also in tests that make no test platform;
// the offscreen platform needs no display.
#include <gtest/gtest.h>

#include "qt/testing/TestPlatform.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { tk::testing::ensureGuiApplication(); }
};

[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
