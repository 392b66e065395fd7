#include "WidgetTestSupport.h"

#include <cstdlib>
#include <random>

#include "testing/TestPlatform.h"

#include "BLBasicViews.h"

namespace widgets_test {

namespace {

// Fonts and the painter need a GUI application; the offscreen platform needs no display.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { tk::testing::ensureGuiApplication(); }
};

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

int channel(double component) {
    return static_cast<int>(std::lround(component * 255));
}

} // namespace

PlatformTest::PlatformTest() {
    panel = platform.createPanel({100, 500, 300, 200});
    content = std::make_shared<BLFlippedView>(tk::Rect{0, 0, 300, 200});
    panel->setContentView(content);
    panel->orderFrontRegardless();
    // The pointer rests far from the panel unless a test moves it.
    platform.moveMouse({1200, 100});
}

PlatformTest::~PlatformTest() {
    panel->orderOut();
    platform.runPending();
}

void PlatformTest::show(const std::shared_ptr<tk::View>& view, const tk::Rect& frame) {
    view->setFrame(frame);
    content->addSubview(view);
}

tk::Point PlatformTest::onScreen(const tk::View& view, tk::Point inBounds) const {
    const tk::Point inWindow = view.convertPointToView(inBounds, nullptr);
    return panel->convertPointToScreen(inWindow);
}

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("widgets-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    (void)std::filesystem::remove_all(path_, ignored);
}

::testing::AssertionResult colorNear(const tk::Color& actual, const tk::Color& expected,
                                     int tolerance) {
    const int a[4] = {channel(actual.red), channel(actual.green), channel(actual.blue),
                      channel(actual.alpha)};
    const int e[4] = {channel(expected.red), channel(expected.green), channel(expected.blue),
                      channel(expected.alpha)};
    for (int i = 0; i < 4; ++i) {
        // Colour channels of a (nearly) transparent pixel carry no meaning.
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

} // namespace widgets_test
