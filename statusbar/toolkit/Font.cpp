#include "Font.h"

#include "Platform.h"

namespace tk {

Size measureText(const std::string& text, const Font& font) {
    return platform().measureText(text, font);
}

Size measureWrappedText(const std::string& text, const Font& font, double width, int maxLines) {
    return platform().measureWrappedText(text, font, width, maxLines);
}

double fontAscent(const Font& font) {
    return platform().fontAscent(font);
}

double fontLineHeight(const Font& font) {
    return platform().fontLineHeight(font);
}

} // namespace tk
