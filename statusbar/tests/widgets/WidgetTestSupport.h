// Shared by the widget tests: the test platform with a stepped clock, a panel window to put
// views in, and pixel reads of what the real Qt painter drew.
#pragma once

#include <filesystem>

#include "WindowTestSupport.h"

namespace widgets_test {

// A panel window whose flipped content view starts at screen point (100, 500), 300 x 200
// points.
class PlatformTest : public statusbar_test::WindowTest {
protected:
    PlatformTest();
};

// A fresh directory under the system's temporary directory, removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline ::testing::AssertionResult colorNear(const tk::Color& actual, const tk::Color& expected,
                                            int tolerance = 2) {
    return statusbar_test::colorNear(actual, expected, tolerance);
}

} // namespace widgets_test
