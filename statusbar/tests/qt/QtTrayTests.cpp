#include <gtest/gtest.h>

#include "BLProviderLogo.h"

#include "qt/QtStatusItem.h"
#include "qt/QtTrayIconArt.h"
#include "testing/TestPlatform.h"
#include <QColor>

using tk::qt::QtStatusItem;
using tk::qt::TrayTint;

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

// White for dark bars, black for light ones, and both where the desktop says nothing: a light
// moon with a dark outline reads on a bar of either kind.
TEST(QtTray, TheMoonTakesATintThatContrastsWithTheBar) {
    EXPECT_EQ(tk::qt::trayTintFor(true), TrayTint::White);
    EXPECT_EQ(tk::qt::trayTintFor(false), TrayTint::Black);
    EXPECT_EQ(tk::qt::trayTintFor(std::nullopt), TrayTint::Outlined);

    tk::testing::TestPlatform platform; // bitmaps come from the platform
    const tk::Image moon = BLMenuBarMoonImage();
    for (int pixels : {16, 22, 44}) {
        SCOPED_TRACE(pixels);
        const Tones white = tones(tk::qt::trayIconPixels(moon, pixels, TrayTint::White));
        const Tones black = tones(tk::qt::trayIconPixels(moon, pixels, TrayTint::Black));
        const Tones both = tones(tk::qt::trayIconPixels(moon, pixels, TrayTint::Outlined));
        EXPECT_GT(white.light, pixels * pixels / 8);
        EXPECT_EQ(white.dark, 0);
        EXPECT_GT(black.dark, pixels * pixels / 8);
        EXPECT_EQ(black.light, 0);
        EXPECT_GT(both.light, pixels * pixels / 8);
        EXPECT_GT(both.dark, pixels * 2) << "no outline around the light moon";
    }
}

} // namespace
