// sRGB colours with straight (not premultiplied) alpha. A missing colour is std::nullopt
// wherever the panel distinguishes "none" from transparent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tk {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static Color clear() { return {0, 0, 0, 0}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    // 0xRRGGBB, opaque.
    static Color fromHex(std::uint32_t rgb);

    Color withAlpha(double a) const { return {red, green, blue, a}; }
    // Components rounded to bytes: R, G, B, A.
    std::uint32_t toRGBA8() const;
    // A stable text form, e.g. "sRGB 0.1 0.2 0.3 1"; equal colours give equal text.
    std::string description() const;

    // Exact component equality, like the platform's colour comparison.
    friend bool operator==(const Color&, const Color&) = default;
};

using OptionalColor = std::optional<Color>;

// Component-wise linear blend from a to b at fraction t.
Color interpolate(const Color& a, const Color& b, double t);

} // namespace tk
