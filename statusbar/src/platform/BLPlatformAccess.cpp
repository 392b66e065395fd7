/*
 * Reads the clock, the screen scale and the contrast and appearance settings from the current
 * platform, falling back to 0 or false when there is none, so callers need no check of their own.
 */
#include "BLPlatformAccess.h"

#include "Platform.h"
#include "Window.h"

double BLMediaTime() {
    const tk::Platform* platform = tk::currentPlatform();
    return platform != nullptr ? platform->mainQueue.mediaTime() : 0;
}

double BLMainScreenScale() {
    const tk::Platform* platform = tk::currentPlatform();
    if (platform == nullptr)
        return 0;
    const std::optional<tk::Screen> screen = platform->desktop.mainScreen();
    return screen ? screen->backingScaleFactor : 0;
}

double BLBackingScaleFactor(const tk::View& view) {
    double scale = view.window() != nullptr ? view.window()->backingScaleFactor() : 0;
    // Zero stands for both a view without a window and a window that reports no scale; either
    // moves on to the main screen, then to 2.
    if (scale == 0)
        scale = BLMainScreenScale();
    return scale == 0 ? 2 : scale;
}

tk::Color BLSystemLabelColor(const tk::View& view) {
    // The platform's label colour: near-black on light, near-white on dark appearances.
    return view.effectiveAppearanceDark() ? tk::Color{1, 1, 1, 0.85} : tk::Color{0, 0, 0, 0.85};
}

bool BLPrefersHighContrast() {
    const tk::Platform* platform = tk::currentPlatform();
    return platform != nullptr && platform->desktop.prefersHighContrast();
}

bool BLIsDarkAppearance() {
    const tk::Platform* platform = tk::currentPlatform();
    return platform != nullptr && platform->desktop.isDarkAppearance();
}
