#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

// The toolkit's headers come before Qt's, whose keyword macros would clash with them.
#include "BLDesktopSession.h"
#include "BLDisplaySuite.h"
#include "Font.h"
#include "model/BLPalette.h"
#include "qt/QtText.h"

#include "qt/testing/TestPlatform.h"
#include <QGuiApplication>
#include <QImage>
#include <QStyleHints>
#include <nlohmann/json.hpp>

using desktop::DemoHost;
using desktop::sampleDocument;
using desktop::waitUntil;
using desktop::XRect;

namespace {

class BLDesktop : public desktop::DisplaySuite {
protected:
    void SetUp() override {
        DisplaySuite::SetUp();
        if (IsSkipped())
            return;
        host = std::make_unique<DemoHost>(*display);
        ASSERT_TRUE(host->waitForLine("ready"));
        ASSERT_TRUE(waitUntil([&] { return host->trayIcon().has_value(); }))
            << "the tray icon never appeared";
    }
    void TearDown() override { host.reset(); }

    // Opens the panel with a click on the tray icon and returns its frame (panelWidth pixels
    // wide).
    XRect openPanel(int panelWidth = 420) {
        const XRect icon = *host->trayIcon();
        host->click(icon.x + icon.width / 2, icon.y + icon.height / 2);
        std::optional<XRect> panel;
        EXPECT_TRUE(waitUntil([&] { return (panel = host->visiblePanel(panelWidth)).has_value(); }))
            << "the panel did not open";
        EXPECT_TRUE(host->waitForLine("callback onShow"));
        return panel.value_or(XRect{});
    }
    bool waitClosed() {
        return waitUntil([&] { return !host->visiblePanel().has_value(); });
    }
    // Measured by the Qt text engine the library draws with (no platform is current here).
    static double chipWidth(const std::string& label) {
        return std::ceil(
                   tk::qt::measureText(label, tk::Font::system(11, tk::FontWeight::Medium)).width) +
               16;
    }

    std::unique_ptr<DemoHost> host;
};

struct Pixel {
    int r, g, b;
};

Pixel pixelAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return {c.red(), c.green(), c.blue()};
}

Pixel expected(const tk::Color& c) {
    return {static_cast<int>(std::lround(c.red * 255)),
            static_cast<int>(std::lround(c.green * 255)),
            static_cast<int>(std::lround(c.blue * 255))};
}

// A colour drawn with alpha over an opaque background.
tk::Color over(const tk::Color& top, const tk::Color& bottom) {
    const double a = top.alpha;
    return {top.red * a + bottom.red * (1 - a), top.green * a + bottom.green * (1 - a),
            top.blue * a + bottom.blue * (1 - a), 1};
}

void expectNear(const Pixel& actual, const Pixel& want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.r, want.r, 3);
    EXPECT_NEAR(actual.g, want.g, 3);
    EXPECT_NEAR(actual.b, want.b, 3);
}

} // namespace

TEST_F(BLDesktop, TrayClickOpensThePanelUnderTheIconAndAClickElsewhereClosesIt) {
    host->apply(sampleDocument("empty-dark"));
    const XRect icon = *host->trayIcon();
    const XRect panel = openPanel();
    EXPECT_EQ(panel.right(), 1440 - 8);
    EXPECT_EQ(panel.y, icon.bottom() + 6);
    EXPECT_EQ(panel.height, 206);

    host->click(300, 600);
    EXPECT_TRUE(waitClosed()) << "a click in another application left the panel open";

    // The tray icon toggles: open, then closed by the icon itself.
    openPanel();
    host->click(icon.x + icon.width / 2, icon.y + icon.height / 2);
    EXPECT_TRUE(waitClosed());
    EXPECT_EQ(host->count("callback onShow"), 2u);
}

TEST_F(BLDesktop, AtScaleTwoTheCardsPanelFitsUnderTheTray) {
    // 1440 × 900 pixels are 720 × 450 points: the three cards (470 points) do not fit under the
    // 24-pixel tray, so the accounts area scrolls and the whole panel stays on screen.
    host = std::make_unique<DemoHost>(*display, std::vector<std::string>{"QT_SCALE_FACTOR=2"});
    ASSERT_TRUE(host->waitForLine("ready"));
    ASSERT_TRUE(waitUntil([&] { return host->trayIcon().has_value(); }));
    host->apply(sampleDocument("cards-dark"));
    const XRect icon = *host->trayIcon();
    const XRect panel = openPanel(2 * 420);
    EXPECT_EQ(panel.right(), 1440 - 2 * 8);
    // Within a pixel: the icon's edge falls on half a point.
    EXPECT_NEAR(panel.y, icon.bottom() + 2 * 6, 1) << "hangs under the tray";
    EXPECT_LE(panel.bottom(), 900 - 2 * 8);
}

// Escape closes the panel as it closes a menu.
TEST_F(BLDesktop, EscapeClosesThePanel) {
    host->apply(sampleDocument("empty-light"));
    openPanel();
    host->key("Escape");
    EXPECT_TRUE(waitClosed()) << "Escape left the panel open";
    // Once closed, Escape is nothing to the library: the icon still opens the panel.
    host->key("Escape");
    openPanel();
    EXPECT_EQ(host->count("callback onShow"), 2u);
}

TEST_F(BLDesktop, ChipRefreshAndQuitReachTheHost) {
    host->apply(sampleDocument("cards-dark"));
    const XRect panel = openPanel();

    // The chips start 2 points into the strip at (20, 20); "Codex" follows "All".
    const int codexX =
        panel.x + 20 + 2 + static_cast<int>(chipWidth("All") + chipWidth("Codex") / 2);
    host->click(codexX, panel.y + 20 + 14);
    EXPECT_TRUE(host->waitForLine("callback onSelectProvider CODEX"));

    // The first card's refresh button shows on hover at the card's top right.
    const int refreshX = panel.x + 20 + 380 - 9;
    const int refreshY = panel.y + 60 + 11 + 9;
    host->move(refreshX, refreshY);
    host->click(refreshX, refreshY);
    EXPECT_TRUE(host->waitForLine("callback onRefreshAccount acct-codex"));
    EXPECT_TRUE(host->visiblePanel().has_value()) << "refresh clicks keep the panel open";

    host->click(panel.x + 344 + 28, panel.bottom() - 10 - 14);
    EXPECT_TRUE(host->waitForLine("callback onQuit"));
    EXPECT_TRUE(waitClosed());
    EXPECT_EQ(host->count("callback onSelectProvider CODEX"), 1u);
}

TEST_F(BLDesktop, ScreenshotsShowThePalettes) {
    std::filesystem::create_directories(BL_SCREENSHOT_DIR);
    struct Shot {
        const char* sample;
        bool dark;
        // A point on the first usage bar's fill and one on its track, in the panel; the fill
        // colour's used share.
        int fillX, trackX, barY, used;
    };
    // Cards: the first window row is 44 into the card, its bar 18 below; the 42 % fill ends at
    // 20 + 0.42 × 380. Compact: the first window line is 32 into the account, its bar at
    // x 160..248, 7 below; 55 % fills 48 of its 88 points.
    const Shot shots[] = {
        {"cards-dark", true, 40, 350, 60 + 44 + 20, 42},
        {"cards-light", false, 40, 350, 60 + 44 + 20, 42},
        {"compact-dark", true, 20 + 165, 20 + 240, 60 + 32 + 9, 55},
        {"compact-light", false, 20 + 165, 20 + 240, 60 + 32 + 9, 55},
        {"empty-dark", true, -1, -1, -1, 0},
        {"empty-light", false, -1, -1, -1, 0},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.sample);
        host->apply(sampleDocument(shot.sample));
        const XRect panel = openPanel();
        const std::string path = std::string(BL_SCREENSHOT_DIR) + "/" + shot.sample + ".png";
        ASSERT_TRUE(host->screenshot(path));
        QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull());

        const BLPalette palette = BLPaletteForDark(shot.dark);
        const tk::Color band = palette.textPrimary.withAlpha(shot.dark ? 0.07 : 0.05);
        // The side margin of the accounts area shows the bare background; the header band is
        // drawn over it.
        expectNear(pixelAt(image, panel.x + 8, panel.y + 70), expected(palette.background),
                   "background");
        expectNear(pixelAt(image, panel.x + 8, panel.y + 10),
                   expected(over(band, palette.background)), "header band");
        if (shot.fillX >= 0) {
            expectNear(pixelAt(image, panel.x + shot.fillX, panel.y + shot.barY),
                       expected(BLUsageFill(shot.used, palette)), "bar fill");
            expectNear(pixelAt(image, panel.x + shot.trackX, panel.y + shot.barY),
                       expected(palette.track), "bar track");
        }

        host->click(300, 600);
        ASSERT_TRUE(waitClosed());
    }
}

namespace {

// Compact accounts, each with its own name and usage, so that no two rows look alike.
std::string manyAccounts(int count) {
    nlohmann::json accounts = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        accounts.push_back({{"id", "a" + std::to_string(i)},
                            {"provider", i % 2 ? "CLAUDE_CODE" : "CODEX"},
                            {"name", "account number " + std::to_string(i)},
                            {"windows",
                             {{{"label", "Usage"},
                               {"usedPct", (i * 37) % 100},
                               {"remainingPct", 100 - (i * 37) % 100}}}}});
    return nlohmann::json{{"layout", "Compact"}, {"darkTheme", true}, {"accounts", accounts}}
        .dump();
}

// How far the rows of `after` lie above the same rows of `before`, in the band given; none
// when no shift up to 200 pixels matches.
std::optional<int> verticalShift(const QImage& before, const QImage& after, const XRect& band) {
    for (int shift = 0; shift <= 200; ++shift) {
        int mismatched = 0;
        for (int y = band.y; y < band.bottom() && mismatched == 0; ++y)
            for (int x = band.x; x < band.right(); ++x)
                if (after.pixel(x, y) != before.pixel(x, y + shift)) {
                    ++mismatched;
                    break;
                }
        if (mismatched == 0)
            return shift;
    }
    return std::nullopt;
}

} // namespace

// A wheel notch moves the accounts as far as a notch moves Qt's own scroll areas: the
// desktop's wheel-scroll lines of 20 points each.
TEST_F(BLDesktop, AWheelNotchScrollsTheAccountsAsFarAsInOtherQtApplications) {
    host->apply(manyAccounts(60));
    const XRect panel = openPanel();
    std::filesystem::create_directories(BL_SCREENSHOT_DIR);
    const std::string beforePath = std::string(BL_SCREENSHOT_DIR) + "/wheel-before.png";
    const std::string afterPath = std::string(BL_SCREENSHOT_DIR) + "/wheel-after.png";
    host->move(panel.x + 200, panel.y + 300);
    ASSERT_TRUE(host->screenshot(beforePath));
    const QImage before(QString::fromStdString(beforePath));

    host->wheel(panel.x + 200, panel.y + 300, true);
    // The accounts area without the overlay scroller at its right edge, and away from the
    // area's bottom so that the rows scrolled in from below lie in the first screenshot.
    const XRect band{panel.x + 20, panel.y + 60 + 4, 360, 200};
    std::optional<int> shift;
    ASSERT_TRUE(waitUntil([&] {
        if (!host->screenshot(afterPath))
            return false;
        shift = verticalShift(before, QImage(QString::fromStdString(afterPath)), band);
        return shift.value_or(0) > 0;
    })) << "the wheel did not scroll the accounts";
    EXPECT_EQ(*shift, QGuiApplication::styleHints()->wheelScrollLines() * 20);
}
