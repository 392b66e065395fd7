/*
 * Converts colours to and from packed bytes and to text, and blends them; of these, only packing
 * to bytes clamps components to [0, 1].
 */
#include "Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tk {

Color Color::fromHex(std::uint32_t rgb) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1};
}

static std::uint32_t toByte(double v) {
    // Clamping first keeps an out-of-range component from spilling into its neighbour's bits; 0.5
    // becomes 127.5 and rounds to 128.
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

std::uint32_t Color::toRGBA8() const {
    return toByte(red) << 24 | toByte(green) << 16 | toByte(blue) << 8 | toByte(alpha);
}

std::string Color::description() const {
    // %.17g round-trips doubles, so equal text means equal colours and vice versa.
    char text[128];
    std::snprintf(text, sizeof text, "sRGB %.17g %.17g %.17g %.17g", red, green, blue, alpha);
    return text;
}

Color interpolate(const Color& a, const Color& b, double t) {
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
            a.blue + (b.blue - a.blue) * t, a.alpha + (b.alpha - a.alpha) * t};
}

} // namespace tk
