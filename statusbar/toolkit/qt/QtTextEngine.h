// Text measures by Qt's font engine and bitmaps in QImages, the ones its canvas draws with. The
// Qt backend and the test backend both measure and draw with it.
#pragma once

#include "../TextEngine.h"

namespace tk::qt {

class QtTextEngine final : public TextEngine {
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
