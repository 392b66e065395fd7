// Shared pieces of the toolkit tests: one panel window showing a flipped content view of
// 200 × 100 points, and pixel comparison with a tolerance for anti-aliasing.
#pragma once

#include "WindowTestSupport.h"

namespace toolkit_test {

class WindowTest : public statusbar_test::WindowTest {
protected:
    WindowTest()
        : statusbar_test::WindowTest({100, 500, 200, 100}, {1300, 50}, [](const tk::Rect& bounds) {
              return std::make_shared<tk::FlippedView>(bounds);
          }) {}
};

inline ::testing::AssertionResult colorNear(const tk::Color& actual, const tk::Color& expected,
                                            int tolerance = 3) {
    return statusbar_test::colorNear(actual, expected, tolerance);
}

} // namespace toolkit_test
