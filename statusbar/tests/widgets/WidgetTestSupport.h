// Shared by the widget tests: the test platform with a stepped clock, a panel window to put
// views in, and pixel reads of what the real Qt painter drew.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Color.h"
#include "Image.h"
#include "View.h"
#include "Window.h"
#include "testing/TestPlatform.h"

namespace widgets_test {

// Each test gets its own platform (installed as current) and a visible panel window whose
// flipped content view starts at screen point (100, 500), 300 x 200 points.
class PlatformTest : public ::testing::Test {
protected:
    PlatformTest();
    ~PlatformTest() override;

    // Adds view to the panel's content view at frame (flipped coordinates).
    void show(const std::shared_ptr<tk::View>& view, const tk::Rect& frame);
    // The screen point of a point in a view's bounds space.
    tk::Point onScreen(const tk::View& view, tk::Point inBounds) const;
    // The panel painted at scale 1.
    tk::Image snapshot() { return panel->snapshot(1); }

    tk::testing::TestPlatform platform;
    std::shared_ptr<tk::Window> panel;
    std::shared_ptr<tk::View> content;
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

// Colour comparison within a tolerance per 8-bit channel.
::testing::AssertionResult colorNear(const tk::Color& actual, const tk::Color& expected,
                                     int tolerance = 2);

} // namespace widgets_test
