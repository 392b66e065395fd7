// The status item's image as tray pixels. A template image (the moon) takes a tint that
// contrasts with the bar: white on dark bars, black on light ones, and where the desktop
// publishes no colour scheme, white with a dark outline, which reads on both. Other images keep
// their own colours.
#pragma once

#include <QImage>
#include <optional>
#include <vector>

#include "../Image.h"

namespace tk::qt {

enum class TrayTint { Black, White, Outlined };

// From the desktop's published preference (none where it publishes nothing).
TrayTint trayTintFor(std::optional<bool> publishedDark);

// The image rendered into a square of pixels × pixels, in premultiplied ARGB.
QImage trayIconPixels(const Image& image, int pixels, TrayTint tint);

// The sizes a tray picks from: its bar decides which fits.
inline const std::vector<int> kTrayIconSizes = {16, 22, 24, 32, 44, 64};

} // namespace tk::qt
