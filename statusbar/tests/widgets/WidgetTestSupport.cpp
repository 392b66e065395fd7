/*
 * Sets up what the widget tests run on: a window over a flipped content view, and a randomly named
 * directory that lives as long as its TempDir.
 */
#include "WidgetTestSupport.h"

#include <random>
#include <string>

#include "views/BLBasicViews.h"

namespace widgets_test {

PlatformTest::PlatformTest()
    : statusbar_test::WindowTest({100, 500, 300, 200}, {1200, 100}, [](const tk::Rect& bounds) {
          return std::make_shared<BLFlippedView>(bounds);
      }) {}

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("widgets-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // A failed removal is reported through the error code instead of thrown, since an exception
    // leaving a destructor ends the process.
    std::error_code ignored;
    (void)std::filesystem::remove_all(path_, ignored);
}

} // namespace widgets_test
