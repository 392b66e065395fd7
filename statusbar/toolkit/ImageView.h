// Shows an image in its bounds: scaled by the chosen rule and centred; optionally tinted (every
// pixel takes the tint, scaled by the image's alpha), which is how template images are shown.
#pragma once

#include <optional>

#include "Color.h"
#include "Image.h"
#include "View.h"

namespace tk {

enum class ImageScaling { ProportionallyDown, ProportionallyUpOrDown, AxesIndependently, None };

class ImageView : public View {
public:
    using View::View;
    static std::shared_ptr<ImageView> make(Image image = {});

    const Image& image() const { return image_; }
    void setImage(Image image);
    ImageScaling scaling() const { return scaling_; }
    void setScaling(ImageScaling s);
    const OptionalColor& tintColor() const { return tint_; }
    void setTintColor(OptionalColor tint);

    // Where the image lands in the bounds under the scaling rule.
    Rect imageRect() const;

    void drawRect(Canvas& canvas, const Rect& dirty) override;

private:
    Image image_;
    ImageScaling scaling_ = ImageScaling::ProportionallyDown;
    OptionalColor tint_;
};

} // namespace tk
