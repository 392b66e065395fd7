/*
 * Puts one visible panel on a test platform and lets a test work on it in screen coordinates and
 * pixels. The constructor installs the content view and parks the pointer. A test then adds views
 * through show, aims events with onScreen, and checks painted pixels with colorNear.
 */
#include "WindowTestSupport.h"

#include <cmath>
#include <cstdlib>

namespace statusbar_test {

WindowTest::WindowTest(const tk::Rect& contentRect, tk::Point restingPointer,
                       const ContentFactory& makeContent) {
    window = platform.createPanel(contentRect);
    content = makeContent(tk::Rect{{0, 0}, contentRect.size});
    window->setContentView(content);
    window->orderFrontRegardless();
    platform.moveMouse(restingPointer);
}

WindowTest::~WindowTest() {
    // This body runs before the members are destroyed, so the platform is still there to run
    // whatever closing the panel has queued.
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

namespace {
int channel(double component) {
    return static_cast<int>(std::lround(component * 255));
}
} // namespace

::testing::AssertionResult colorNear(const tk::Color& actual, const tk::Color& expected,
                                     int tolerance) {
    const int a[4] = {channel(actual.red), channel(actual.green), channel(actual.blue),
                      channel(actual.alpha)};
    const int e[4] = {channel(expected.red), channel(expected.green), channel(expected.blue),
                      channel(expected.alpha)};
    for (int i = 0; i < 4; ++i) {
        // With tolerance 4, an expected clear pixel accepts red 255 at alpha 3. At alpha 5 the
        // colour channels count again.
        if (i < 3 && e[3] == 0 && a[3] <= tolerance)
            continue;
        if (std::abs(a[i] - e[i]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "got RGBA(" << a[0] << "," << a[1] << "," << a[2] << "," << a[3]
                   << "), expected RGBA(" << e[0] << "," << e[1] << "," << e[2] << "," << e[3]
                   << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace statusbar_test
