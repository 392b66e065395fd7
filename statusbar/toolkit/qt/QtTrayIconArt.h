// The status item's image as tray pixels. A template image (the moon) is drawn white with a
// dark outline, which reads on light and dark bars alike: nothing tells an application the
// bar's colour (the desktop's colour scheme describes application windows, and Plasma's Breeze
// Twilight puts a dark panel over light applications), and StatusNotifierItem trays do not
// recolour pixmaps. Other images keep their own colours.
#pragma once

#include <QImage>
#include <vector>

#include "../Image.h"

namespace tk::qt {

// The image rendered into a square of pixels × pixels, in premultiplied ARGB.
QImage trayIconPixels(const Image& image, int pixels);

// The sizes a tray picks from: its bar decides which fits.
inline const std::vector<int> kTrayIconSizes = {16, 22, 24, 32, 44, 64};

} // namespace tk::qt
