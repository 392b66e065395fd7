// The widgets painted by the real Qt painter into a PNG, read back and checked pixel by pixel.
#include <string>

#include <gtest/gtest.h>

#include "ImageView.h"
#include "WidgetTestSupport.h"
#include "model/BLPalette.h"
#include "model/BLProviderMarks.h"
#include "views/BLBasicViews.h"
#include "views/BLPillButton.h"
#include "views/BLProviderLogo.h"

// After the toolkit's headers: Qt's keyword macros would clash with their names.
#include <QImage>

namespace {

using widgets_test::colorNear;

tk::Color pixelOf(const QImage& image, double x, double y) {
    const QColor c = image.pixelColor(static_cast<int>(x), static_cast<int>(y));
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

class BLRendering : public widgets_test::PlatformTest {};

TEST_F(BLRendering, PanelPiecesInAPNG) {
    const BLPalette palette = BLDarkPalette();
    auto background = std::make_shared<BLFillView>();
    background->setFillColor(palette.background);
    show(background, {0, 0, 300, 200});

    auto quit = BLPillButton::buttonWithTitle("Quit", BLPillStyleFilled, palette,
                                              std::make_shared<int>(), [](tk::Control&) {});
    show(quit, {10, 10, 72, 28});
    auto bar = std::make_shared<BLProgressBar>();
    bar->setTrackColor(palette.track);
    bar->setFillColor(palette.warning);
    bar->setProgress(0.5);
    show(bar, {10, 50, 88, 4});
    auto tear = std::make_shared<BLTearMarkView>();
    tear->setDashColor(palette.textTertiary.withAlpha(0.8));
    show(tear, {10, 60, 100, 4});

    auto refresh = BLPillButton::refreshButtonWithGlyphSize(15, palette, std::make_shared<int>(),
                                                            [](tk::Control&) {});
    show(refresh, {250, 10, 28, 28});

    // Each mark at 24 points with a point known to lie inside it (design units, 24 box).
    struct Mark {
        const char* provider;
        tk::Point inside;
    };
    const Mark marks[] = {
        {"CODEX", {12, 19}},  {"CLAUDE_CODE", {12, 12}}, {"GROK", {3.25, 12}},
        {"CURSOR", {7, 10}},  {"ANTIGRAVITY", {5, 18}},  {"DEVIN", {5, 5}},
        {"DROID", {12, 4.7}}, {"AMP", {11.5, 18}},
    };
    for (int i = 0; i < 8; ++i) {
        const tk::Image logo = BLProviderLogoImage(
            marks[i].provider, BLProviderAccent(marks[i].provider, palette), 24);
        ASSERT_TRUE(logo) << marks[i].provider;
        show(tk::ImageView::make(logo), {10.0 + 34 * i, 80, 24, 24});
    }

    widgets_test::TempDir dir;
    const std::string file = (dir.path() / "panel.png").string();
    ASSERT_TRUE(window->snapshot(2).writePNG(file));
    QImage png;
    ASSERT_TRUE(png.load(QString::fromStdString(file)));
    ASSERT_EQ(png.width(), 600);
    ASSERT_EQ(png.height(), 400);
    auto at = [&](double x, double y) {
        return pixelOf(png, x * 2, y * 2);
    }; // points

    EXPECT_TRUE(colorNear(at(150, 150), palette.background));
    // The filled pill: accent fill, rounded corners, title in onAccent around its centre.
    EXPECT_TRUE(colorNear(at(14, 24), palette.accent));
    EXPECT_TRUE(colorNear(at(10.2, 10.2), palette.background, 12));
    int titlePixels = 0;
    for (int y = 36; y < 56; ++y) {
        for (int x = 60; x < 120; ++x)
            titlePixels += colorNear(pixelOf(png, x, y), palette.onAccent, 24) ? 1 : 0;
    }
    EXPECT_GT(titlePixels, 20);

    // The bar: fill over the left half, track over the right.
    EXPECT_TRUE(colorNear(at(30, 52), palette.warning));
    EXPECT_TRUE(colorNear(at(80, 52), palette.track));
    EXPECT_TRUE(colorNear(at(10.1, 50.1), palette.background, 40)); // rounded end

    // The tear line: on row y = 62.5, dashes and gaps over the background.
    const tk::Color dash = palette.textTertiary; // 0.8 alpha over the background
    auto blended = [&](const tk::Color& over, double a) {
        const tk::Color& under = palette.background;
        return tk::Color{over.red * a + under.red * (1 - a), over.green * a + under.green * (1 - a),
                         over.blue * a + under.blue * (1 - a), 1};
    };
    EXPECT_TRUE(colorNear(at(10.5, 62.5), blended(dash, 0.8), 6));
    EXPECT_TRUE(colorNear(at(13.5, 62.5), palette.background, 6));
    EXPECT_TRUE(colorNear(at(16.5, 62.5), blended(dash, 0.8), 6));
    EXPECT_TRUE(colorNear(at(16.5, 60.5), palette.background, 6));

    // The refresh glyph, 15 points centred in its button: its design box starts at
    // (256.5, 16.5) and maps 24 design units to 15 points. The upper arrow's head stands at the
    // top right (design x 21, y 3..8); the bottom right stays empty.
    auto glyphPoint = [](double x, double y) {
        return tk::Point{256.5 + x * 15 / 24, 16.5 + y * 15 / 24};
    };
    const tk::Point head = glyphPoint(21, 5);
    EXPECT_TRUE(colorNear(at(head.x, head.y), palette.textSecondary, 30));
    const tk::Point empty = glyphPoint(21, 20);
    EXPECT_TRUE(colorNear(at(empty.x, empty.y), palette.background, 4));

    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(marks[i].provider);
        const double ox = 10.0 + 34 * i;
        const tk::Color accent = BLProviderAccent(marks[i].provider, palette);
        EXPECT_TRUE(colorNear(at(ox + marks[i].inside.x, 80 + marks[i].inside.y), accent, 8));
        EXPECT_TRUE(colorNear(at(ox + 0.5, 80.5), palette.background, 4));
    }
}

} // namespace
