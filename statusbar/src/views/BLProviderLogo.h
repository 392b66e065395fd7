// Provider marks rendered at the exact pixel size needed and tinted, cached for the process;
// and the menu-bar moon icon.
#pragma once

#include <optional>
#include <string_view>

#include "Color.h"
#include "Image.h"

// The mark of provider (the "CODEX" mark when missing or unknown) as a size x size point image in
// colour, rendered at the main screen's scale (2 when it reports none). No image when the mark
// cannot be rendered; nothing is cached then, so a later request tries again.
tk::Image BLProviderLogoImage(std::optional<std::string_view> provider,
                              const tk::OptionalColor& color, double size);

// The rendering step alone: path data in a viewBox x viewBox square, px x px pixels, shown at
// size x size points.
tk::Image BLRenderMarkImage(std::string_view pathData, double viewBox,
                            const tk::OptionalColor& color, double size, int px);

// The status item's icon: a 16 x 16 point template image of a moon, drawn on demand.
tk::Image BLMenuBarMoonImage();
