/*
 * Forwards text measurement to the installed platform's text engine. The platform is looked up on
 * each call and nothing is cached here, so results follow whichever engine is installed.
 */
#include "Font.h"

#include "Platform.h"

namespace tk {

Size measureText(const std::string& text, const Font& font) {
    return platform().textEngine.measureText(text, font);
}

Size measureWrappedText(const std::string& text, const Font& font, double width, int maxLines) {
    return platform().textEngine.measureWrappedText(text, font, width, maxLines);
}

double fontAscent(const Font& font) {
    return platform().textEngine.fontAscent(font);
}

double fontLineHeight(const Font& font) {
    return platform().textEngine.fontLineHeight(font);
}

} // namespace tk
