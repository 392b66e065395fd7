// What an Image holds: a bitmap in premultiplied ARGB, or a drawing handler.
#pragma once

#include <QImage>

#include "../Image.h"

namespace tk {

struct Image::Impl {
    QImage bitmap; // null for drawn images
    Size points;
    DrawHandler handler;
    bool isTemplate = false;
};

} // namespace tk
