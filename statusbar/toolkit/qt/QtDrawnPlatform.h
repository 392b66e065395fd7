// What every backend that draws through Qt answers alike: text measures by Qt's font engine and
// bitmaps in QImages, the ones its canvas draws with. The desktop backend and the test backend
// both derive from it.
#pragma once

#include "../Platform.h"

namespace tk::qt {

class QtDrawnPlatform : public Platform {
public:
    Size measureText(const std::string& text, const Font& font) const override;
    Size measureWrappedText(const std::string& text, const Font& font, double width,
                            int maxLines) const override;
    double fontAscent(const Font& font) const override;
    double fontLineHeight(const Font& font) const override;
    std::shared_ptr<Image::Impl> createBitmap(int pixelWidth, int pixelHeight) const override;
    std::shared_ptr<Image::Impl> bitmapFromSVG(std::string_view svgText, int pixelWidth,
                                               int pixelHeight) const override;
};

} // namespace tk::qt
