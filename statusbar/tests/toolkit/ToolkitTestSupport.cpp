/*
 * Puts one panel with a flipped content view on the test platform for each test, takes it down
 * afterwards, and compares colours channel by channel on a scale of 0 to 255.
 */
#include "ToolkitTestSupport.h"

#include <cmath>
#include <cstdlib>

namespace toolkit_test {

WindowTest::WindowTest() {
    window = platform.createPanel({100, 500, 200, 100});
    content = std::make_shared<tk::FlippedView>(tk::Rect{0, 0, 200, 100});
    window->setContentView(content);
    window->orderFrontRegardless();
    platform.moveMouse({1300, 50}); // far from the window unless a test moves it
}

WindowTest::~WindowTest() {
    // Queued work runs here, while the window and content members still exist; they are destroyed
    // only after this body ends.
    window->orderOut();
    platform.runPending();
}

void WindowTest::show(const std::shared_ptr<tk::View>& view, const tk::Rect& frame) {
    view->setFrame(frame);
    content->addSubview(view);
}

tk::Point WindowTest::onScreen(const tk::View& view, tk::Point inBounds) const {
    return window->convertPointToScreen(view.convertPointToView(inBounds, nullptr));
}

static int channel(double v) {
    return static_cast<int>(std::lround(v * 255));
}

::testing::AssertionResult colorNear(const tk::Color& actual, const tk::Color& expected,
                                     int tolerance) {
    int a[4] = {channel(actual.red), channel(actual.green), channel(actual.blue),
                channel(actual.alpha)};
    int e[4] = {channel(expected.red), channel(expected.green), channel(expected.blue),
                channel(expected.alpha)};
    for (int i = 0; i < 4; ++i) {
        // Red, green and blue mean nothing in a transparent colour, so they are skipped when the
        // expected alpha is 0 and the actual one is within tolerance. Alpha itself is still
        // compared: with tolerance 3, an alpha of 2 passes and one of 10 fails.
        if (i < 3 && e[3] == 0 && a[3] <= tolerance)
            continue;
        if (std::abs(a[i] - e[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "RGBA(" << a[0] << "," << a[1] << "," << a[2] << "," << a[3]
                   << ") instead of RGBA(" << e[0] << "," << e[1] << "," << e[2] << "," << e[3]
                   << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace toolkit_test
