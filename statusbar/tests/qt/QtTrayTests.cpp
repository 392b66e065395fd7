#include <gtest/gtest.h>

#include "views/BLProviderLogo.h"

#include "qt/QtStatusItem.h"
#include "qt/QtTrayIconArt.h"
#include "qt/testing/TestPlatform.h"
#include <QColor>

using tk::qt::QtStatusItem;

namespace {

// The click position a tray passes stands for an item centred in a bar along the nearest edge:
// the anchor spans that bar, so the panel hangs just beyond it.
TEST(QtTray, AnActivationPointAnchorsThePanelAtTheBarAlongTheNearestEdge) {
    const QRect screen(0, 0, 1440, 900);
    const QRect second(1440, 0, 1280, 800);
    struct Case {
        const char* what;
        QPoint point;
        QRect screen;
        QRect anchor;
    };
    const Case cases[] = {
        {"top bar 23 high, clicked in its middle", {1427, 11}, screen, {1416, 0, 22, 22}},
        {"top bar on a second screen", {2700, 12}, second, {2689, 0, 22, 24}},
        {"bottom bar 30 high", {700, 885}, screen, {689, 870, 22, 30}},
        {"left bar", {10, 400}, screen, {0, 389, 20, 22}},
        {"right bar", {1430, 400}, screen, {1420, 389, 20, 22}},
        {"far from every edge: the point is the item", {700, 400}, screen, {689, 389, 22, 22}},
        {"on the edge itself: the point is the item", {700, 0}, screen, {689, -11, 22, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QtStatusItem::anchorForActivation(c.point, c.screen), c.anchor);
    }
}

struct Tones {
    int light = 0; // opaque pixels brighter than mid-grey
    int dark = 0;  // opaque pixels darker than mid-grey
};

Tones tones(const QImage& image) {
    Tones t;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 200)
                continue;
            (c.lightness() > 128 ? t.light : t.dark)++;
        }
    return t;
}

// Nothing tells an application the colour of the bar, so the moon carries both: light, with a
// dark outline, at every size a tray may pick.
TEST(QtTray, TheMoonIsLightWithADarkOutlineAtEverySize) {
    tk::testing::TestPlatform platform; // bitmaps come from the platform
    const tk::Image moon = BLMenuBarMoonImage();
    for (int pixels : {16, 22, 44}) {
        SCOPED_TRACE(pixels);
        const Tones t = tones(tk::qt::trayIconPixels(moon, pixels));
        EXPECT_GT(t.light, pixels * pixels / 8);
        EXPECT_GT(t.dark, pixels * 2) << "no outline around the light moon";
    }
}

// A tray's click position is trusted unless it lies within one icon size of an output's
// top-left corner, where waybar's icon-relative positions and the (0, 0) of trays that pass
// none land; then the panel hangs from the right end of a bar along the top.
TEST(QtTray, PositionsNearAnOutputsTopLeftCornerAreNoPosition) {
    const std::vector<QRect> outputs = {QRect(0, 0, 1440, 900), QRect(1440, 0, 1280, 800)};
    struct Case {
        const char* what;
        QPoint point;
        bool trusted;
    };
    const Case cases[] = {
        {"no position", {0, 0}, false},
        {"waybar's position inside its icon", {10, 14}, false},
        {"the same on the second output", {1450, 14}, false},
        {"just beyond an icon's size", {22, 14}, true},
        {"a tray at the top right", {1427, 11}, true},
        {"a bar along the left edge, lower down", {10, 400}, true},
        {"a bottom bar's left end", {10, 885}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QtStatusItem::isTrustedActivationPoint(c.point, outputs), c.trusted);
    }
    EXPECT_EQ(QtStatusItem::anchorAtTrayCorner(outputs[1]), QRect(2698, 0, 22, 32));
}

} // namespace
