// Shared by the toolkit and widget tests: a test platform with one visible panel window whose
// content view a test fills, and pixel comparison with a tolerance for anti-aliasing.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Color.h"
#include "Image.h"
#include "View.h"
#include "Window.h"
#include "qt/testing/TestPlatform.h"

namespace statusbar_test {

// The platform is installed as current for the test's life. Each suite chooses the window's
// content rectangle, where the pointer rests unless a test moves it, and the content view.
class WindowTest : public ::testing::Test {
protected:
    using ContentFactory = std::function<std::shared_ptr<tk::View>(const tk::Rect& bounds)>;
    WindowTest(const tk::Rect& contentRect, tk::Point restingPointer,
               const ContentFactory& makeContent);
    ~WindowTest() override;

    // Adds view to the content view at frame (flipped coordinates: top-left origin).
    void show(const std::shared_ptr<tk::View>& view, const tk::Rect& frame);
    // The screen point of a point in a view's bounds.
    tk::Point onScreen(const tk::View& view, tk::Point inBounds) const;
    // The window painted at scale 1.
    tk::Image snapshot() { return window->snapshot(1); }

    tk::testing::TestPlatform platform;
    std::shared_ptr<tk::Window> window;
    std::shared_ptr<tk::View> content;
};

// Every channel within tolerance (of 255); the colour channels of an expected transparent pixel
// are ignored while the actual one is (nearly) transparent too.
::testing::AssertionResult colorNear(const tk::Color& actual, const tk::Color& expected,
                                     int tolerance);

} // namespace statusbar_test
