/*
 * Translates the toolkit's drawing calls into QPainter calls on the current painter: the caller's,
 * or that of the innermost open transparency layer. A layer is an off-screen image with its own
 * painter; drawing lands there until endTransparencyLayer blends it into the surface below. Each
 * painter has its own state stack, so saves and restores must balance within a layer. The y axis
 * may point either way: drawImage checks it and mirrors where needed, while the text methods take
 * y as growing down.
 */
#include "QtCanvas.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QTextLayout>
#include <cmath>

#include "../Image.h"
#include "QtImageImpl.h"
#include "QtText.h"

namespace tk::qt {

QColor toQColor(const Color& c) {
    QColor q;
    // Clamped because setRgbF rejects an alpha outside 0 to 1 and treats colour parts outside it
    // as extended RGB; a red of 1.2 becomes 1.0.
    q.setRgbF(static_cast<float>(std::clamp(c.red, 0.0, 1.0)),
              static_cast<float>(std::clamp(c.green, 0.0, 1.0)),
              static_cast<float>(std::clamp(c.blue, 0.0, 1.0)),
              static_cast<float>(std::clamp(c.alpha, 0.0, 1.0)));
    return q;
}

QPainterPath toQPath(const Path& path, FillRule rule) {
    QPainterPath q;
    // Set in both cases because a new QPainterPath starts with the odd-even rule. Of two nested
    // rectangles drawn in the same direction, odd-even leaves a hole and winding fills it.
    q.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const auto& e : path.elements()) {
        const Point* p = e.points;
        switch (e.kind) {
        case Path::Kind::Move:
            q.moveTo(p[0].x, p[0].y);
            break;
        case Path::Kind::Line:
            q.lineTo(p[0].x, p[0].y);
            break;
        case Path::Kind::Cubic:
            q.cubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case Path::Kind::Close:
            q.closeSubpath();
            break;
        }
    }
    return q;
}

QtCanvas::QtCanvas(QPainter& painter) : base_(painter) {
    base_.setRenderHint(QPainter::Antialiasing, true);
    base_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    base_.setRenderHint(QPainter::TextAntialiasing, true);
}

// Closes layers left open, innermost first, so their content still reaches the caller's painter,
// which must therefore still be active here.
QtCanvas::~QtCanvas() {
    while (!groups_.empty())
        endTransparencyLayer();
}

void QtCanvas::save() {
    painter().save();
}
void QtCanvas::restore() {
    painter().restore();
}

void QtCanvas::concat(const AffineTransform& t) {
    // The true argument combines t with the present transform instead of replacing it; t applies
    // to coordinates first.
    painter().setWorldTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}

// Maps to the base painter's device even inside layers. A layer's own transform ends at its image,
// so the offsets are added back: with an offset of (100, 40), image pixel (5, 5) is device pixel
// (105, 45).
AffineTransform QtCanvas::currentTransform() const {
    QTransform q = painter().worldTransform();
    AffineTransform t{q.m11(), q.m12(), q.m21(), q.m22(), q.dx(), q.dy()};
    for (const Group& g : groups_)
        t = AffineTransform::translation(g.offset.x(), g.offset.y()).after(t);
    return t;
}

bool QtCanvas::spaceIsYDown() const {
    QTransform q = painter().worldTransform();
    // Only the sign of m22 counts, so a quarter turn, where it is 0, passes as y down.
    return q.m22() >= 0;
}

void QtCanvas::clipToRect(const Rect& r) {
    painter().setClipRect(QRectF(r.minX(), r.minY(), r.width(), r.height()), Qt::IntersectClip);
}

void QtCanvas::clipToPath(const Path& p, FillRule rule) {
    painter().setClipPath(toQPath(p, rule), Qt::IntersectClip);
}

void QtCanvas::multiplyOpacity(double alpha) {
    // Nested calls compound: 0.5 and then 0.5 gives 0.25, until restore brings back the saved
    // opacity.
    painter().setOpacity(painter().opacity() * alpha);
}

void QtCanvas::setCompositionMode(CompositionMode mode) {
    QPainter::CompositionMode q = QPainter::CompositionMode_SourceOver;
    switch (mode) {
    case CompositionMode::SourceOver:
        q = QPainter::CompositionMode_SourceOver;
        break;
    case CompositionMode::SourceIn:
        q = QPainter::CompositionMode_SourceIn;
        break;
    case CompositionMode::DestinationIn:
        q = QPainter::CompositionMode_DestinationIn;
        break;
    case CompositionMode::Copy:
        q = QPainter::CompositionMode_Source;
        break;
    case CompositionMode::Clear:
        q = QPainter::CompositionMode_Clear;
        break;
    }
    painter().setCompositionMode(q);
}

void QtCanvas::setHighQualityInterpolation(bool on) {
    painter().setRenderHint(QPainter::SmoothPixmapTransform, on);
}

void QtCanvas::fillPath(const Path& p, const Color& c, FillRule rule) {
    painter().fillPath(toQPath(p, rule), toQColor(c));
}

void QtCanvas::strokePath(const Path& p, const Color& c, const StrokeStyle& style) {
    QPen pen(toQColor(c));
    pen.setWidthF(style.width);
    pen.setCapStyle(style.cap == LineCap::Round    ? Qt::RoundCap
                    : style.cap == LineCap::Square ? Qt::SquareCap
                                                   : Qt::FlatCap);
    pen.setJoinStyle(style.join == LineJoin::Round   ? Qt::RoundJoin
                     : style.join == LineJoin::Bevel ? Qt::BevelJoin
                                                     : Qt::MiterJoin);
    // A width of 0 stays undashed, since the divisions below need a positive width.
    if (!style.dashes.empty() && style.width > 0) {
        // Qt measures dashes in pen widths.
        QList<qreal> pattern;
        // With a width of 2, dashes of 6 and 4 become 3 and 2, and a phase of 3 becomes 1.5. A
        // lone dash of 4 becomes 2, then the pair 2, 2.
        for (double d : style.dashes)
            pattern.push_back(d / style.width);
        if (pattern.size() % 2)
            pattern.append(pattern); // an odd list repeats to make on/off pairs
        pen.setDashPattern(pattern);
        pen.setDashOffset(style.dashPhase / style.width);
    }
    QPainter& q = painter();
    q.save();
    q.setPen(pen);
    // drawPath also fills with the current brush, so it is cleared to leave only the outline.
    q.setBrush(Qt::NoBrush);
    q.drawPath(toQPath(p));
    q.restore();
}

void QtCanvas::fillLinearGradient(const Rect& r, const std::vector<Color>& colors,
                                  const std::vector<double>& locations, Point start, Point end) {
    QLinearGradient g(QPointF(start.x, start.y), QPointF(end.x, end.y));
    // Surplus colours or locations are ignored when the lists differ in length. Outside start and
    // end the gradient continues with its end colours, Qt's default spread.
    for (std::size_t i = 0; i < colors.size() && i < locations.size(); ++i)
        g.setColorAt(std::clamp(locations[i], 0.0, 1.0), toQColor(colors[i]));
    painter().fillRect(QRectF(r.minX(), r.minY(), r.width(), r.height()), QBrush(g));
}

void QtCanvas::drawText(const std::string& text, const Font& font, const Color& c, Point origin) {
    QPainter& q = painter();
    q.save();
    QFont f = toQFont(font);
    q.setFont(f);
    q.setPen(toQColor(c));
    QFontMetricsF fm(f);
    // origin is the top of the line, but Qt wants the baseline: a top of 10 with an ascent of 12
    // draws at 22.
    q.drawText(QPointF(origin.x, origin.y + fm.ascent()),
               QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    q.restore();
}

void QtCanvas::drawTextInRect(const std::string& text, const Font& font, const Color& c,
                              const Rect& r, TextAlignment alignment, LineBreak lineBreak,
                              int maxLines) {
    QFont f = toQFont(font);
    QFontMetricsF fm(f);
    std::vector<QString> lines =
        layoutLines(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), f,
                    r.width(), lineBreak, maxLines);
    QPainter& q = painter();
    q.save();
    q.setFont(f);
    q.setPen(toQColor(c));
    double y = r.minY();
    for (const QString& line : lines) {
        const double w = fm.horizontalAdvance(line);
        // A line wider than the box (clipped text) starts at its left edge whatever the
        // alignment: the end is what gets cut, never the start.
        double x = r.minX();
        if (w <= r.width() && alignment == TextAlignment::Center)
            x = r.midX() - w / 2;
        else if (w <= r.width() && alignment == TextAlignment::Right)
            x = r.maxX() - w;
        q.drawText(QPointF(x, y + fm.ascent()), line);
        y += fm.height();
    }
    q.restore();
}

void QtCanvas::drawImage(const Image& image, const Rect& r, double opacity) {
    if (!image || r.isEmpty())
        return;
    QPainter& q = painter();
    q.save();
    q.setOpacity(q.opacity() * opacity);
    if (const Image::DrawHandler* handler = image.drawHandler()) {
        // Handlers draw with y up; flip within r when the current space has y down.
        if (spaceIsYDown()) {
            // Mirrors r onto itself: for y from 10 to 30 the shift is 40, so 10 maps to 30 and 30
            // to 10.
            q.translate(0, r.minY() + r.maxY());
            q.scale(1, -1);
        }
        (*handler)(*this, r);
        // The handler drew through this same canvas, so it must leave saves and layers balanced,
        // or this restore takes off the wrong state.
        q.restore();
        return;
    }
    const QImage& bitmap = pixelsOf(image);
    // Bitmap rows run top-down on screen whatever the current space.
    if (!spaceIsYDown()) {
        // The same mirror under the opposite condition: drawImage puts the first row at the
        // smaller y, which is the lower edge on screen when y grows up.
        q.translate(0, r.minY() + r.maxY());
        q.scale(1, -1);
    }
    q.drawImage(QRectF(r.minX(), r.minY(), r.width(), r.height()), bitmap);
    q.restore();
}

void QtCanvas::beginTransparencyLayer(const Rect& bounds, double opacity) {
    QPainter& outer = painter();
    QTransform world = outer.worldTransform();
    QRectF device =
        world.mapRect(QRectF(bounds.minX(), bounds.minY(), bounds.width(), bounds.height()));
    // Rounds outwards to whole pixels, so an extent from 10.5 to 20.2 covers 10 to 21, and is then
    // cut to the surface so that huge bounds do not allocate a huge image.
    QRect pixels = device.toAlignedRect();
    if (QPaintDevice* dev = outer.device())
        pixels = pixels.intersected(QRect(0, 0, dev->width(), dev->height()));
    Group g;
    g.offset = pixels.topLeft();
    g.opacity = opacity;
    // At least one pixel each way, because QPainter cannot paint on a null image; a layer entirely
    // off the surface still gets a working painter.
    g.image = std::make_unique<QImage>(std::max(pixels.width(), 1), std::max(pixels.height(), 1),
                                       QImage::Format_ARGB32_Premultiplied);
    g.image->fill(Qt::transparent);
    g.painter = std::make_unique<QPainter>(g.image.get());
    g.painter->setRenderHints(outer.renderHints());
    // Shifts the outer transform so callers keep their coordinates: what would land on the outer
    // pixel at offset lands on the image's (0, 0). The outer clip is not copied; it takes effect
    // when the finished image is drawn back.
    g.painter->setWorldTransform(world * QTransform::fromTranslate(-g.offset.x(), -g.offset.y()));
    g.painter->setClipping(false);
    groups_.push_back(std::move(g));
}

void QtCanvas::endTransparencyLayer() {
    if (groups_.empty())
        return;
    // Popped before painter() is called below, so that it names the surface underneath and not
    // this layer.
    Group g = std::move(groups_.back());
    groups_.pop_back();
    // Ended before the image is drawn, so nothing is still painting on it.
    g.painter->end();
    QPainter& outer = painter();
    outer.save();
    // The offset is in the outer surface's pixels (the device, or the enclosing group).
    outer.setWorldTransform(QTransform());
    outer.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The outer opacity counts too: 0.5 outside and 0.5 for the layer blend at 0.25.
    outer.setOpacity(outer.opacity() * g.opacity);
    outer.drawImage(g.offset, *g.image);
    outer.restore();
}

} // namespace tk::qt
