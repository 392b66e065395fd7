// Fonts are described, not loaded: the system font at a size and weight, optionally with
// monospaced digits. Measuring and drawing resolve the description through the backend's text
// engine (the system font family of the desktop; DejaVu Sans under the tests' fontconfig).
#pragma once

#include <string>

#include "Geometry.h"

namespace tk {

enum class FontWeight { Regular = 400, Medium = 500, Semibold = 600, Bold = 700 };

struct Font {
    double size = 13;
    FontWeight weight = FontWeight::Regular;
    bool monospacedDigits = false;

    static Font system(double size, FontWeight weight = FontWeight::Regular) {
        return {size, weight, false};
    }
    static Font monospacedDigitSystem(double size, FontWeight weight = FontWeight::Regular) {
        return {size, weight, true};
    }
    friend bool operator==(const Font&, const Font&) = default;
};

// Measuring asks the installed platform's text engine (TextEngine.h).
// The size of one line of text: advance width and line height (ascent + descent + leading).
Size measureText(const std::string& text, const Font& font);
// The size of text wrapped at word boundaries to width, with at most maxLines lines (0 = any).
Size measureWrappedText(const std::string& text, const Font& font, double width, int maxLines);
// Ascent of the font (distance from a line's top to its baseline).
double fontAscent(const Font& font);
// Height of one line of the font.
double fontLineHeight(const Font& font);

} // namespace tk
