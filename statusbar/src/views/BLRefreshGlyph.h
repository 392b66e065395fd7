// The refresh glyph: two circular arrows, designed in a 24 x 24 box with y growing downward.
#pragma once

#include "Geometry.h"
#include "Path.h"

// The glyph at size points, built for a flipped (y down) or unflipped (y up) layer so that it
// looks the same on screen in both.
tk::Path BLCreateRefreshGlyphPath(bool flipped, double size);

// Appends the arc of the given radius from `from` to `to` whose centre lies to the right of the
// chord, sweeping toward increasing angles (clockwise on screen in a y-down box).
void BLAddClockwiseArc(tk::Path& path, const tk::AffineTransform& transform, tk::Point from,
                       tk::Point to, double radius);
