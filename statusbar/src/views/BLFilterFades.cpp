/*
 * Turns the widths hidden at both edges into the mask's colours and stops.
 */
#include "BLFilterFades.h"

#include <algorithm>

BLFadeMask BLFilterFadeMask(double visibleX, double visibleWidth, double documentWidth,
                            double viewWidth) {
    // With 12 points hidden this is 0.5, so the edge keeps an alpha of 0.5.
    const double left = std::clamp(visibleX / BLFilterFadeLength, 0.0, 1.0);
    const double right =
        std::clamp((documentWidth - (visibleX + visibleWidth)) / BLFilterFadeLength, 0.0, 1.0);
    const tk::Color black = tk::Color::black();
    return {{black.withAlpha(1 - left), black, black, black.withAlpha(1 - right)},
            {0, BLFilterFadeLength / viewWidth, 1 - BLFilterFadeLength / viewWidth, 1}};
}
