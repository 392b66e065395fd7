// Downward and upward chevrons for the compact layout's fold indicator, drawn as vector images
// (the desktop has no system symbol images to borrow).
#pragma once

#include "Image.h"

// A 10 × 10 point template image of a chevron pointing down (folded) or up (unfolded), stroked
// like a semibold 9-point symbol; shown tinted.
tk::Image BLChevronImage(bool pointsDown);
