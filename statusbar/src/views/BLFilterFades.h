// The edge fades of the provider strip: a horizontal gradient mask that is transparent where
// chips are hidden beyond an edge, over 24 points once 24 or more points are hidden there and
// proportionally less when fewer are.
#pragma once

#include <vector>

#include "Color.h"

inline constexpr double BLFilterFadeLength = 24;
inline constexpr double BLFilterMinFadingWidth = 48;

struct BLFadeMask {
    std::vector<tk::Color> colors; // left to right
    std::vector<double> locations;
};

// The mask for a strip of documentWidth seen through a window starting at visibleX and
// visibleWidth wide, in a view viewWidth wide (which must exceed 48).
BLFadeMask BLFilterFadeMask(double visibleX, double visibleWidth, double documentWidth,
                            double viewWidth);
