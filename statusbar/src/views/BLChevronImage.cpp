/*
 * Strokes a three-point chevron into a template image, swapping two heights to turn it over.
 */
#include "BLChevronImage.h"

#include "Canvas.h"
#include "Path.h"

tk::Image BLChevronImage(bool pointsDown) {
    tk::Image image =
        tk::Image::drawn({10, 10}, [pointsDown](tk::Canvas& canvas, const tk::Rect& r) {
            // The handler's space has y up: a downward chevron's arms rise to the left and right.
            const double high = r.minY() + r.height() * 0.68;
            const double low = r.minY() + r.height() * 0.32;
            // In the 10-point image the two heights are 6.8 and 3.2, equally far from the middle.
            const double outer = pointsDown ? high : low;
            const double tip = pointsDown ? low : high;
            tk::Path path;
            path.moveTo({r.minX() + r.width() * 0.15, outer});
            path.lineTo({r.midX(), tip});
            path.lineTo({r.minX() + r.width() * 0.85, outer});
            tk::StrokeStyle style;
            style.width = r.width() * 0.15;
            style.cap = tk::LineCap::Round;
            style.join = tk::LineJoin::Round;
            canvas.strokePath(path, tk::Color::black(), style);
        });
    // A template image lends only its coverage to the tint, so black here just means an opaque
    // stroke.
    image.setTemplate(true);
    return image;
}
