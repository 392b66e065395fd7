// The real panel on whole desktops with their own trays, on X11: GNOME Shell with the
// AppIndicator extension and KDE Plasma. The trays themselves send Activate when xdotool clicks
// the icon; screenshots show what a person sees on the bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// The toolkit's headers come before Qt's, whose keyword macros would clash with them.
#include "BLDesktopSession.h"
#include "BLSwaySession.h"
#include "BLXDesktopSession.h"

#include "qt/testing/TestPlatform.h"
#include <QImage>

using desktop::Child;
using desktop::DemoHost;
using desktop::sampleDocument;
using desktop::waitUntil;
using desktop::XDesktop;
using desktop::XDesktopKind;
using desktop::XRect;

namespace {

int luma(QRgb c) {
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

std::string screenshotPath(const std::string& name) {
    std::filesystem::create_directories(BL_SCREENSHOT_DIR);
    return std::string(BL_SCREENSHOT_DIR) + "/" + name + ".png";
}

// The leftmost group of pixels in the region that differ from the bar as it was before the
// item came (items to its right may shift to make room).
std::optional<XRect> changedBox(const QImage& before, const QImage& after, const XRect& region) {
    auto changed = [&](int x, int y) {
        return std::abs(luma(before.pixel(x, y)) - luma(after.pixel(x, y))) > 20;
    };
    int left = -1, right = -1, top = region.bottom(), bottom = -1;
    for (int x = region.x; x < region.right(); ++x) {
        bool any = false;
        for (int y = region.y; y < region.bottom(); ++y)
            if (changed(x, y)) {
                any = true;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (any) {
            if (left < 0)
                left = x;
            right = x;
        } else if (left >= 0 && x - right > 2) {
            break; // a gap: the group ended
        }
    }
    if (left < 0)
        return std::nullopt;
    return XRect{left, top, right - left + 1, bottom - top + 1};
}

// How far the icon's pixels stand out from the bar beside it: the largest luma difference.
int contrast(const QImage& shot, const XRect& icon) {
    const int bar = luma(shot.pixel(icon.x - 3, icon.y + icon.height / 2));
    int best = 0;
    for (int y = icon.y; y < icon.bottom(); ++y)
        for (int x = icon.x; x < icon.right(); ++x)
            best = std::max(best, std::abs(luma(shot.pixel(x, y)) - bar));
    return best;
}

// Clearly visible: the black moon on Breeze Twilight's dark panel stands out by 45.
constexpr int kVisibleContrast = 100;

class BLXDesktop : public ::testing::Test {
protected:
    void start(XDesktopKind kind, const std::string& plasmaTheme = "default") {
        desk = std::make_unique<XDesktop>(kind, plasmaTheme);
        if (!desk->missing.empty())
            GTEST_SKIP() << desk->missing;
        // The portal says the applications are light, as Breeze Twilight's does; GNOME's top
        // bar is dark whatever it says.
        portal.emplace(std::vector<std::string>{BL_FAKE_PORTAL, "light"}, desk->env(), true);
        ASSERT_TRUE(waitUntil([&] { return !portal->lines().empty(); })) << "no portal";
    }
    void TearDown() override {
        host.reset();
        portal.reset();
        desk.reset();
    }

    // Starts the host and waits for its icon on the bar; the region excludes the clock.
    // ready tells when the desktop shows what the test set up (a new theme, say).
    std::optional<XRect> startHostAndFindIcon(
        const XRect& region, const std::string& name,
        const std::function<bool(const QImage&)>& ready = [](const QImage&) { return true; }) {
        // The bar before the item comes, once the desktop has drawn it and it holds still.
        const std::string beforePath = screenshotPath(name + "-before");
        QImage before;
        EXPECT_TRUE(waitUntil(
            [&] {
                if (!desk->screenshot(beforePath))
                    return false;
                QImage shot(QString::fromStdString(beforePath));
                const bool drawn = luma(shot.pixel(720, 450)) > 0 && ready(shot);
                const bool still = !before.isNull() && !changedBox(before, shot, region);
                before = shot;
                return drawn && still;
            },
            std::chrono::seconds(20)))
            << "the desktop never settled";
        host = std::make_unique<DemoHost>(desk->env(), desk->workDir() + "/host.err");
        EXPECT_TRUE(host->waitForLine("ready"));
        host->apply(sampleDocument("cards-dark"));
        // The icon once it holds still: trays may show a placeholder first.
        std::optional<XRect> icon;
        QImage last;
        const std::string afterPath = screenshotPath(name);
        waitUntil(
            [&] {
                if (!desk->screenshot(afterPath))
                    return false;
                QImage shot(QString::fromStdString(afterPath));
                icon = changedBox(before, shot, region);
                const bool still = !last.isNull() && !changedBox(last, shot, region);
                last = shot;
                return icon && still;
            },
            std::chrono::seconds(15));
        return icon;
    }
    std::size_t itemsOfHost() const {
        std::size_t n = 0;
        for (const std::string& item : desk->registeredItems())
            n += item.find("StatusNotifierItem-") != std::string::npos;
        return n;
    }
    std::optional<XRect> visiblePanel() { return host->visiblePanel(); }
    bool waitClosed() {
        return waitUntil([&] { return !visiblePanel().has_value(); });
    }
    void click(int x, int y, int times = 1) {
        desk->run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
                   "--repeat", std::to_string(times), "--delay", "60", "1"});
    }
    std::string hostErrors() const { return desktop::readFile(desk->workDir() + "/host.err"); }

    std::unique_ptr<XDesktop> desk;
    std::optional<Child> portal;
    std::unique_ptr<DemoHost> host;
};

// The extension drops an item whose menu it cannot read; with one the icon shows, light on the
// dark bar though the portal says light, and the extension's clicks open and close the panel.
TEST_F(BLXDesktop, GnomeShowsTheItemAndItsClicksOpenAndCloseThePanel) {
    ASSERT_NO_FATAL_FAILURE(start(XDesktopKind::Gnome));
    const XRect bar = desk->bar();
    const std::optional<XRect> icon = startHostAndFindIcon({1000, 0, 440, bar.height}, "gnome");
    ASSERT_TRUE(icon) << "no icon on GNOME's top bar";
    EXPECT_LE(icon->width, 32);
    const QImage shot(QString::fromStdString(screenshotPath("gnome")));
    EXPECT_GE(contrast(shot, *icon), kVisibleContrast) << "the moon does not stand out";
    EXPECT_EQ(itemsOfHost(), 1u);

    const int cx = icon->x + icon->width / 2;
    const int cy = icon->y + icon->height / 2;
    auto openedUnderTheIcon = [&](std::size_t shows) {
        std::optional<XRect> panel;
        EXPECT_TRUE(waitUntil([&] { return host->count("callback onShow") == shows; }))
            << "the click did not reach the host";
        EXPECT_TRUE(waitUntil([&] { return (panel = visiblePanel()).has_value(); }))
            << "the panel did not open";
        if (!panel)
            return;
        EXPECT_GE(panel->y, bar.bottom()) << "the panel covers the bar";
        EXPECT_LE(panel->y, bar.bottom() + 12) << "the panel does not hang under the bar";
        EXPECT_TRUE(panel->right() == 1440 - 8 || std::abs(panel->x + 210 - cx) <= 1);
    };
    // The extension activates on the first click; once it knows the item can be activated,
    // on a double click (a single one is for a menu). A busy shell may still be entering the
    // overview it starts in, which takes that first click: then it is left and clicked again.
    for (int attempt = 0; attempt < 3 && host->count("callback onShow") == 0; ++attempt) {
        ASSERT_TRUE(desk->leaveGnomeOverview()) << "GNOME Shell stayed in the overview";
        click(cx, cy);
        waitUntil([&] { return host->count("callback onShow") > 0; }, std::chrono::seconds(4));
    }
    openedUnderTheIcon(1);
    click(300, 600);
    EXPECT_TRUE(waitClosed()) << "a click on the desktop left the panel open";
    click(cx, cy, 2);
    openedUnderTheIcon(2);
    desk->run({"xdotool", "key", "Escape"});
    EXPECT_TRUE(waitClosed()) << "Escape left the panel open";
    click(cx, cy, 2);
    openedUnderTheIcon(3);
    click(cx, cy, 2);
    EXPECT_TRUE(waitClosed()) << "a second activation left the panel open; shown "
                              << host->count("callback onShow") << " times";

    EXPECT_EQ(itemsOfHost(), 1u) << "the item was dropped or registered twice";
    EXPECT_EQ(host->quit(), 0);
    EXPECT_EQ(hostErrors(), "");
}

// The moon is visible on Plasma's panel in Breeze, Breeze Dark and Breeze Twilight (a dark
// panel while the portal says the applications are light), and Plasma's clicks drive the panel.
TEST_F(BLXDesktop, PlasmaShowsAVisibleItemInEveryThemeAndItsClicksDriveThePanel) {
    ASSERT_NO_FATAL_FAILURE(start(XDesktopKind::Plasma));
    const XRect bar = desk->bar();
    struct Theme {
        const char* name;
        const char* plasmaTheme;
        const char* scheme;
    };
    const Theme themes[] = {
        {"breeze", "default", "light"},
        {"breeze-dark", "breeze-dark", "dark"},
        {"breeze-twilight", "breeze-dark", "light"},
    };
    std::optional<XRect> icon;
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.name);
        // A host started under the theme, as at login.
        if (host) {
            EXPECT_EQ(host->quit(), 0);
            EXPECT_EQ(hostErrors(), "");
            host.reset();
        }
        desk->applyPlasmaTheme(theme.plasmaTheme);
        const std::size_t changes = portal->lines().size();
        portal->writeLine(theme.scheme);
        ASSERT_TRUE(waitUntil([&] { return portal->lines().size() > changes; }));
        const bool darkPanel = std::string(theme.plasmaTheme) == "breeze-dark";
        icon =
            startHostAndFindIcon({700, bar.y, 580, bar.height}, "plasma-" + std::string(theme.name),
                                 [&](const QImage& shot) {
                                     return (luma(shot.pixel(700, bar.y + 30)) < 128) == darkPanel;
                                 });
        ASSERT_TRUE(icon) << "no icon in Plasma's tray";
        EXPECT_LE(icon->width, 32);
        EXPECT_EQ(itemsOfHost(), 1u);
        const QImage shot(
            QString::fromStdString(screenshotPath("plasma-" + std::string(theme.name))));
        EXPECT_GE(contrast(shot, *icon), kVisibleContrast) << "the moon does not stand out";
    }

    const int cx = icon->x + icon->width / 2;
    const int cy = icon->y + icon->height / 2;
    for (const char* dismissal : {"desktop click", "Escape", "second activation"}) {
        SCOPED_TRACE(dismissal);
        const std::size_t shows = host->count("callback onShow");
        click(cx, cy);
        ASSERT_TRUE(waitUntil([&] { return host->count("callback onShow") > shows; }));
        std::optional<XRect> panel;
        ASSERT_TRUE(waitUntil([&] { return (panel = visiblePanel()).has_value(); }));
        EXPECT_LE(panel->bottom(), bar.y) << "the panel covers the bar";
        EXPECT_GE(panel->bottom(), bar.y - 12) << "the panel does not stand on the bar";
        if (std::string(dismissal) == "desktop click")
            click(300, 300);
        else if (std::string(dismissal) == "Escape")
            desk->run({"xdotool", "key", "Escape"});
        else
            click(cx, cy);
        EXPECT_TRUE(waitClosed());
    }

    EXPECT_EQ(itemsOfHost(), 1u);
    EXPECT_EQ(host->quit(), 0);
    EXPECT_EQ(hostErrors(), "");
}

} // namespace
