// The backend's text engine: it measures text with the fonts its canvas draws with, and holds the
// pixels of the bitmaps that canvas paints into. Views reach it through Font.h and Image.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Font.h"
#include "Geometry.h"
#include "Image.h"

namespace tk {

class TextEngine {
public:
    virtual ~TextEngine() = default;

    // See Font.h for what each measure means.
    virtual Size measureText(const std::string& text, const Font& font) const = 0;
    virtual Size measureWrappedText(const std::string& text, const Font& font, double width,
                                    int maxLines) const = 0;
    virtual double fontAscent(const Font& font) const = 0;
    virtual double fontLineHeight(const Font& font) const = 0;
    // Bitmaps in the engine's pixel store (see Image.h): a transparent one of at least 1 × 1
    // pixel, and one rendered from SVG text (null when the text does not parse).
    virtual std::shared_ptr<Image::Impl> createBitmap(int pixelWidth, int pixelHeight) const = 0;
    virtual std::shared_ptr<Image::Impl> bitmapFromSVG(std::string_view svgText, int pixelWidth,
                                                       int pixelHeight) const = 0;

protected:
    TextEngine() = default;
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;
};

} // namespace tk
