/*
 * Answers the toolkit's text and bitmap calls by passing them on to free functions of this
 * namespace. It keeps no state, so measuring shares the one cache behind qt::measureText.
 */
#include "QtTextEngine.h"

#include "QtImageImpl.h"
#include "QtText.h"

namespace tk::qt {

Size QtTextEngine::measureText(const std::string& text, const Font& font) const {
    // The qt:: prefix is needed: inside the class the bare name finds this method, which would
    // call itself without end.
    return qt::measureText(text, font);
}

Size QtTextEngine::measureWrappedText(const std::string& text, const Font& font, double width,
                                      int maxLines) const {
    return qt::measureWrappedText(text, font, width, maxLines);
}

double QtTextEngine::fontAscent(const Font& font) const {
    return qt::fontAscent(font);
}

double QtTextEngine::fontLineHeight(const Font& font) const {
    return qt::fontLineHeight(font);
}

std::shared_ptr<Image::Impl> QtTextEngine::createBitmap(int pixelWidth, int pixelHeight) const {
    return makeBitmap(pixelWidth, pixelHeight);
}

std::shared_ptr<Image::Impl> QtTextEngine::bitmapFromSVG(std::string_view svgText, int pixelWidth,
                                                         int pixelHeight) const {
    return qt::bitmapFromSVG(svgText, pixelWidth, pixelHeight);
}

} // namespace tk::qt
