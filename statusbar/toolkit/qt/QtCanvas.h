// The Canvas over QPainter, used by both backends: the real one paints windows with it, the test
// backend paints into bitmaps.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <memory>
#include <vector>

#include "../Canvas.h"
#include "QtText.h"

namespace tk::qt {

QColor toQColor(const Color& c);
QPainterPath toQPath(const Path& path, FillRule rule = FillRule::NonZero);

class QtCanvas final : public Canvas {
public:
    // Paints with an active painter owned by the caller.
    explicit QtCanvas(QPainter& painter);
    ~QtCanvas() override;

    void save() override;
    void restore() override;
    void concat(const AffineTransform& t) override;
    AffineTransform currentTransform() const override;
    void clipToRect(const Rect& r) override;
    void clipToPath(const Path& p, FillRule rule) override;
    void multiplyOpacity(double alpha) override;
    void setCompositionMode(CompositionMode mode) override;
    void setHighQualityInterpolation(bool on) override;
    void fillPath(const Path& p, const Color& c, FillRule rule) override;
    void strokePath(const Path& p, const Color& c, const StrokeStyle& style) override;
    void fillLinearGradient(const Rect& r, const std::vector<Color>& colors,
                            const std::vector<double>& locations, Point start, Point end) override;
    void drawText(const std::string& text, const Font& font, const Color& c, Point origin) override;
    void drawTextInRect(const std::string& text, const Font& font, const Color& c, const Rect& r,
                        TextAlignment alignment, LineBreak lineBreak, int maxLines) override;
    void drawImage(const Image& image, const Rect& r, double opacity) override;
    void beginTransparencyLayer(const Rect& bounds, double opacity) override;
    void endTransparencyLayer() override;

private:
    struct Group {
        std::unique_ptr<QImage> image; // the painter holds its address
        std::unique_ptr<QPainter> painter;
        QPoint offset;
        double opacity;
    };
    QPainter& painter() const { return groups_.empty() ? base_ : *groups_.back().painter; }
    // Whether the current space has y growing down on the device.
    bool spaceIsYDown() const;

    QPainter& base_;
    std::vector<Group> groups_;
};

} // namespace tk::qt
