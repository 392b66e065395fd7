// Shared pieces of the toolkit tests: a test platform with one panel window showing a flipped
// content view, and pixel comparison with a tolerance for anti-aliasing.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Color.h"
#include "Image.h"
#include "View.h"
#include "Window.h"
#include "testing/TestPlatform.h"

namespace toolkit_test {

class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // Adds view to the content view at frame (content coordinates: top-left origin).
    void show(const std::shared_ptr<tk::View>& view, const tk::Rect& frame);
    // A point in a view's bounds, on screen.
    tk::Point onScreen(const tk::View& view, tk::Point inBounds) const;
    tk::Image snapshot() { return window->snapshot(1); }

    tk::testing::TestPlatform platform;
    std::shared_ptr<tk::Window> window;
    std::shared_ptr<tk::FlippedView> content;
};

// Every channel within tolerance (of 255); a transparent expectation ignores colour channels.
::testing::AssertionResult colorNear(const tk::Color& actual, const tk::Color& expected,
                                     int tolerance = 3);

} // namespace toolkit_test
