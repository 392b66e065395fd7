// Text measuring and painting need a GUI application; the offscreen platform needs no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "testing/TestPlatform.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { tk::testing::ensureGuiApplication(); }
};

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
