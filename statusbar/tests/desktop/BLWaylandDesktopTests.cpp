// The real panel on a real Wayland desktop: headless sway with swaybar as the
// StatusNotifierItem tray. The demo host runs inside the session; clicks reach the item as the
// bar sends them, Activate(x, y) over D-Bus; grim takes the screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>

// The toolkit's headers come before Qt's, whose keyword macros would clash with them.
#include "BLDesktopSession.h"
#include "BLSwaySession.h"
#include "model/BLPalette.h"

#include "qt/testing/TestPlatform.h"
#include <QImage>
#include <nlohmann/json.hpp>

using desktop::SessionProgram;
using desktop::SwaySession;
using desktop::waitUntil;
using desktop::XRect;

namespace {

constexpr unsigned kEvdevEscape = 1;
constexpr unsigned kEvdevTab = 15;
constexpr unsigned kEvdevReturn = 28;
constexpr unsigned kEvdevA = 30;
constexpr unsigned kEvdevSpace = 57;
constexpr unsigned kEvdevRight = 106;

int luminance(QRgb c) {
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

// The tray icon in the bar: the box of pixels that differ clearly from the bar's own colour,
// in the bar's right part (the bar shows nothing else there: no status line).
std::optional<XRect> iconInBar(const QImage& shot, int barHeight) {
    const QRgb bar = shot.pixel(shot.width() - 1, 0);
    int left = shot.width(), right = -1, top = barHeight, bottom = -1;
    for (int y = 0; y < barHeight; ++y)
        for (int x = shot.width() - 200; x < shot.width(); ++x)
            if (std::abs(luminance(shot.pixel(x, y)) - luminance(bar)) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return std::nullopt;
    return XRect{left, top, right - left + 1, bottom - top + 1};
}

int brightest(const QImage& shot, const XRect& r) {
    int best = 0;
    for (int y = r.y; y < r.bottom(); ++y)
        for (int x = r.x; x < r.right(); ++x)
            best = std::max(best, luminance(shot.pixel(x, y)));
    return best;
}

// Every window the compositor manages (tiled or floating), by name.
void collectWindows(const nlohmann::json& node, std::vector<std::string>& out) {
    const std::string type = node.value("type", "");
    if ((type == "con" || type == "floating_con") && node.contains("pid"))
        out.push_back(node.value("name", std::string("?")));
    for (const char* key : {"nodes", "floating_nodes"})
        for (const auto& child : node.value(key, nlohmann::json::array()))
            collectWindows(child, out);
}

std::string screenshotPath(const std::string& name) {
    std::filesystem::create_directories(BL_SCREENSHOT_DIR);
    return std::string(BL_SCREENSHOT_DIR) + "/" + name + ".png";
}

class BLSway : public ::testing::Test {
protected:
    virtual desktop::SwayBarKind barAtStart() const { return desktop::SwayBarKind::Swaybar; }
    virtual bool withXWayland() const { return true; }
    void SetUp() override {
        session = std::make_unique<SwaySession>(barAtStart(), withXWayland());
        if (!session->missing.empty())
            GTEST_SKIP() << session->missing;
    }
    void TearDown() override {
        host.reset();
        session.reset();
    }

    void startDemoHost() {
        host = std::make_unique<SessionProgram>(
            *session, "demo",
            std::vector<std::string>{BL_DEMO_HOST, "--library", BL_DEMO_LIBRARY, "-"});
        ASSERT_TRUE(host->waitForLine("ready")) << host->standardError();
    }
    void apply(const std::string& sample) {
        const auto before = count("applied line");
        host->writeLine(desktop::sampleDocument(sample));
        ASSERT_TRUE(waitUntil([&] { return count("applied line") > before; }));
    }
    std::size_t count(const std::string& line) const {
        std::size_t n = 0;
        for (const std::string& l : host->lines())
            n += l == line;
        return n;
    }

    // The item the host registered with the watcher ("service/path"), if it did.
    std::optional<std::string> hostItem(const SessionProgram& program) const {
        const std::string mark = "-" + std::to_string(program.pid()) + "-";
        for (const std::string& item : session->registeredItems())
            if (item.find(mark) != std::string::npos)
                return item;
        return std::nullopt;
    }
    std::string waitForItem(const SessionProgram& program) const {
        std::optional<std::string> item;
        EXPECT_TRUE(waitUntil([&] { return (item = hostItem(program)).has_value(); },
                              std::chrono::seconds(15)))
            << "the item never registered with the watcher";
        return item.value_or("");
    }

    // The panel: our XWayland window 420 wide that is viewable.
    std::optional<XRect> visiblePanel() const {
        static const std::regex line(
            R"((0x[0-9a-f]+) "brimlock-statusbar": \([^)]*\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))");
        std::stringstream tree(session->run({"xwininfo", "-root", "-tree"}));
        std::string text;
        while (std::getline(tree, text)) {
            std::smatch m;
            if (!std::regex_search(text, m, line) || std::stoi(m[2]) != 420)
                continue;
            if (session->run({"xwininfo", "-id", m[1]}).find("IsViewable") != std::string::npos)
                return XRect{std::stoi(m[4]), std::stoi(m[5]), 420, std::stoi(m[3])};
        }
        return std::nullopt;
    }

    std::vector<std::string> managedWindows() const {
        std::vector<std::string> out;
        try {
            collectWindows(nlohmann::json::parse(session->swaymsg({"-t", "get_tree"})), out);
        } catch (const nlohmann::json::exception&) {
            out.push_back("(no tree)");
        }
        return out;
    }

    // Waits until the icon shows in the bar and returns where.
    std::optional<XRect> waitForIcon(const std::string& shotName, QImage* shotOut = nullptr) {
        std::optional<XRect> icon;
        const std::string path = screenshotPath(shotName);
        waitUntil(
            [&] {
                if (!session->screenshot(path))
                    return false;
                QImage shot(QString::fromStdString(path));
                icon = iconInBar(shot, session->barHeight());
                if (icon && shotOut)
                    *shotOut = shot;
                return icon.has_value();
            },
            std::chrono::seconds(15));
        return icon;
    }

    // Real clicks on the icon open the panel under the bar at the tray; a press on the
    // wallpaper, one on a native Wayland window, a second click and Escape (with nothing
    // focused and with a native window focused) close it, and the keyboard goes back to the
    // native window; the host then quits with status 0 and nothing on standard error.
    void checkClicksOpenAndDismissalsClose(const XRect& icon) {
        const int bar = session->barHeight();
        const int cy = icon.y + icon.height / 2;
        session->addKeyboard();
        // The native window: a terminal that writes what is typed into it to a file.
        const std::string typed = session->workDir() + "/typed";
        // Successive clicks on the icon land 8 pixels apart, so that waybar (GTK) never takes
        // two of them for a double click, which it reports as a second Activate.
        int side = -1;
        auto clickIcon = [&] {
            side = -side;
            session->click(icon.x + icon.width / 2 + 4 * side, cy);
        };
        for (const char* dismissal :
             {"Escape with nothing focused", "press on the wallpaper", "press on a native window",
              "Escape with a native window focused", "second click"}) {
            SCOPED_TRACE(dismissal);
            const std::string how = dismissal;
            if (how == "press on a native window") {
                session->exec("foot sh -c 'cat > " + typed + "'");
                ASSERT_TRUE(waitUntil([&] { return !managedWindows().empty(); }))
                    << "the terminal did not start";
            }
            const std::size_t shows = count("callback onShow");
            clickIcon();
            ASSERT_TRUE(waitUntil([&] { return count("callback onShow") > shows; }))
                << "the bar did not activate the item";
            std::optional<XRect> panel;
            ASSERT_TRUE(waitUntil([&] { return (panel = visiblePanel()).has_value(); }))
                << "the panel did not stay open";
            EXPECT_EQ(panel->right(), 1440 - 8);
            EXPECT_GE(panel->y, bar) << "the panel covers the bar";
            EXPECT_LE(panel->y, bar + 16) << "the panel does not hang under the bar";
            if (how == "second click")
                clickIcon();
            else if (how.rfind("Escape", 0) == 0)
                session->pressKey(kEvdevEscape);
            else
                session->click(300, 600);
            EXPECT_TRUE(waitUntil([&] { return !visiblePanel().has_value(); }))
                << "the panel stayed open";
        }
        // The panel is gone, and with it the surface that held the keyboard while it showed.
        session->pressKey(kEvdevA);
        session->pressKey(kEvdevReturn);
        EXPECT_TRUE(waitUntil([&] { return desktop::readFile(typed) == "a\n"; }))
            << "the terminal did not get the keyboard back";
        host->closeInput();
        EXPECT_EQ(host->waitForExit(), 0);
        EXPECT_EQ(host->standardError(), "");
    }

    std::unique_ptr<SwaySession> session;
    std::unique_ptr<SessionProgram> host;
};

TEST_F(BLSway, TheItemShowsALightMoonOnTheDarkBarAndActivateHangsThePanelUnderIt) {
    ASSERT_NO_FATAL_FAILURE(startDemoHost());
    ASSERT_NO_FATAL_FAILURE(apply("cards-dark"));
    const std::string item = waitForItem(*host);
    ASSERT_FALSE(item.empty());

    QImage shot;
    const std::optional<XRect> icon = waitForIcon("sway-tray", &shot);
    ASSERT_TRUE(icon) << "no icon pixels in the bar";
    const int bar = session->barHeight();
    const int barLuminance = luminance(shot.pixel(shot.width() - 1, 0));
    EXPECT_GE(brightest(shot, *icon) - barLuminance, 150) << "the moon does not stand out";
    EXPECT_LE(icon->width, 32);
    EXPECT_LE(icon->bottom(), bar);

    // A click on the icon, as swaybar reports it.
    const int cx = icon->x + icon->width / 2;
    const int cy = icon->y + icon->height / 2;
    session->activate(item, cx, cy);
    ASSERT_TRUE(host->waitForLine("callback onShow"));
    std::optional<XRect> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = visiblePanel()).has_value(); }))
        << "the panel did not open";
    EXPECT_EQ(panel->right(), 1440 - 8);
    EXPECT_GE(panel->y, bar) << "the panel covers the bar";
    EXPECT_LE(panel->y, bar + 10) << "the panel does not hang under the bar";
    EXPECT_EQ(managedWindows(), std::vector<std::string>{}) << "the compositor manages the panel";

    // What a person sees there: the panel's background, not the desktop.
    const tk::Color background = BLPaletteForDark(true).background;
    auto panelDrawn = [&](const std::string& panelShot) {
        if (!session->screenshot(panelShot))
            return false;
        const QColor c =
            QImage(QString::fromStdString(panelShot)).pixelColor(panel->x + 8, panel->y + 70);
        return std::abs(c.red() - background.red * 255) <= 3 &&
               std::abs(c.green() - background.green * 255) <= 3 &&
               std::abs(c.blue() - background.blue * 255) <= 3;
    };
    EXPECT_TRUE(waitUntil([&] { return panelDrawn(screenshotPath("sway-panel")); }))
        << "the screen does not show the panel";

    // Activating again closes it.
    session->activate(item, cx, cy);
    EXPECT_TRUE(waitUntil([&] { return !visiblePanel().has_value(); }))
        << "a second activation left the panel open";
    EXPECT_TRUE(waitUntil([&] { return !panelDrawn(screenshotPath("sway-panel-closed")); }));
    EXPECT_EQ(count("callback onShow"), 1u);
}

// On a Wayland session the X server sees nothing over the wallpaper or native windows; the
// panel still closes on every dismissal.
TEST_F(BLSway, RealClicksOpenThePanelAndEveryDismissalClosesIt) {
    ASSERT_NO_FATAL_FAILURE(startDemoHost());
    ASSERT_NO_FATAL_FAILURE(apply("empty-dark"));
    ASSERT_FALSE(waitForItem(*host).empty());
    const std::optional<XRect> icon = waitForIcon("sway-real-clicks");
    ASSERT_TRUE(icon) << "no icon in swaybar";
    checkClicksOpenAndDismissalsClose(*icon);
}

// The compositor's keys reach the panel's keyboard model, as in a menu: the arrows and Space pick
// a provider, Shift+Tab walks back from Refresh to the providers, Tab and Return press Refresh.
TEST_F(BLSway, KeysFromTheCompositorWalkThePanelAsAMenu) {
    ASSERT_NO_FATAL_FAILURE(startDemoHost());
    ASSERT_NO_FATAL_FAILURE(apply("cards-dark"));
    ASSERT_FALSE(waitForItem(*host).empty());
    const std::optional<XRect> icon = waitForIcon("sway-keys");
    ASSERT_TRUE(icon) << "no icon in swaybar";
    session->addKeyboard();
    session->click(icon->x + icon->width / 2, icon->y + icon->height / 2);
    ASSERT_TRUE(host->waitForLine("callback onShow")) << "the bar did not activate the item";
    ASSERT_TRUE(waitUntil([&] { return visiblePanel().has_value(); }));
    struct Step {
        unsigned code;
        bool shift;
        const char* callback; // the host line the key brings, or null
    };
    const Step steps[] = {
        {kEvdevRight, false, nullptr},
        {kEvdevSpace, false, "callback onSelectProvider CODEX"},
        {kEvdevTab, false, nullptr}, // to Refresh
        {kEvdevTab, true, nullptr},  // back to the group, at its selected chip
        {kEvdevRight, false, nullptr},
        {kEvdevSpace, false, "callback onSelectProvider CLAUDE_CODE"},
        {kEvdevTab, false, nullptr},
        {kEvdevReturn, false, "callback onRefresh"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message()
                     << "evdev key " << step.code << (step.shift ? "+shift" : ""));
        const std::size_t before = step.callback ? count(step.callback) : 0;
        session->pressKey(step.code, step.shift);
        if (step.callback) {
            EXPECT_TRUE(waitUntil([&] { return count(step.callback) > before; }))
                << testing::PrintToString(host->lines());
        }
    }
    host->closeInput();
    EXPECT_EQ(host->waitForExit(), 0);
    EXPECT_EQ(host->standardError(), "");
}

class BLSwayWithoutBar : public BLSway {
protected:
    desktop::SwayBarKind barAtStart() const override { return desktop::SwayBarKind::None; }
};

// With no tray the host is told once, on standard error, and the item goes to the tray that
// starts later.
TEST_F(BLSwayWithoutBar, ABarThatStartsOrRestartsAfterCreateGetsTheItem) {
    ASSERT_NO_FATAL_FAILURE(startDemoHost());
    ASSERT_NO_FATAL_FAILURE(apply("empty-dark"));
    EXPECT_FALSE(hostItem(*host).has_value());
    auto errorLines = [&] {
        std::vector<std::string> out;
        std::stringstream text(host->standardError());
        for (std::string line; std::getline(text, line);)
            out.push_back(line);
        return out;
    };
    const std::string warning = "Brimlock: no status-notifier host or system tray is present";
    EXPECT_TRUE(waitUntil([&] { return !errorLines().empty(); })) << "nothing was said";
    ASSERT_EQ(errorLines().size(), 1u) << host->standardError();
    EXPECT_EQ(errorLines()[0].substr(0, warning.size()), warning);

    session->addBar();
    ASSERT_TRUE(waitUntil([&] { return session->barHeight() > 0; })) << "no bar after reload";
    EXPECT_FALSE(waitForItem(*host).empty()) << "the item did not reach a bar that came later";
    EXPECT_TRUE(waitForIcon("sway-late-bar")) << "the late bar shows no icon";

    // The bar restarts: a new watcher, which knows nothing of the item until it registers again.
    const pid_t first = session->busNameOwner("org.kde.StatusNotifierWatcher");
    session->reload();
    ASSERT_TRUE(waitUntil([&] {
        const pid_t now = session->busNameOwner("org.kde.StatusNotifierWatcher");
        return now != 0 && now != first;
    })) << "the bar did not restart";
    EXPECT_FALSE(waitForItem(*host).empty()) << "the restarted bar lost the item";
    // Registered once, though the bar owns both watcher names.
    const std::string mark = "-" + std::to_string(host->pid()) + "-";
    const auto items = session->registeredItems();
    EXPECT_EQ(
        std::count_if(items.begin(), items.end(),
                      [&](const std::string& i) { return i.find(mark) != std::string::npos; }),
        1);
    EXPECT_TRUE(waitForIcon("sway-restarted-bar")) << "the restarted bar shows no icon";
    EXPECT_EQ(errorLines().size(), 1u) << "said more than once: " << host->standardError();
}

// The colour scheme describes application windows, not the bar: while it says light, the moon
// still stands out on swaybar's black bar.
TEST_F(BLSway, TheMoonStandsOutOnTheDarkBarThoughTheSchemeSaysLight) {
    SessionProgram portal(*session, "portal", std::vector<std::string>{BL_FAKE_PORTAL, "light"});
    ASSERT_TRUE(portal.waitForLine("ready")) << portal.standardError();
    ASSERT_NO_FATAL_FAILURE(startDemoHost());
    ASSERT_NO_FATAL_FAILURE(apply("empty-light"));
    ASSERT_FALSE(waitForItem(*host).empty());
    QImage shot;
    const std::optional<XRect> icon = waitForIcon("sway-scheme-light", &shot);
    ASSERT_TRUE(icon) << "no icon to be seen on the bar";
    EXPECT_GE(brightest(shot, *icon) - luminance(shot.pixel(shot.width() - 1, 0)), 150);
}

class BLSwayWithWaybar : public BLSway {
protected:
    desktop::SwayBarKind barAtStart() const override { return desktop::SwayBarKind::Waybar; }
};

// waybar passes Activate a position inside its icon, which lands near the output's top-left
// corner: the panel must not open there but at the right end of the bar, where trays sit.
TEST_F(BLSwayWithWaybar, ClicksHangThePanelUnderTheBarAtTheTrayAndEveryDismissalClosesIt) {
    ASSERT_NO_FATAL_FAILURE(startDemoHost());
    ASSERT_NO_FATAL_FAILURE(apply("empty-dark"));
    ASSERT_FALSE(waitForItem(*host).empty());
    QImage shot;
    const std::optional<XRect> icon = waitForIcon("waybar-tray", &shot);
    ASSERT_TRUE(icon) << "no icon in waybar";
    const int barLuminance = luminance(shot.pixel(shot.width() - 1, 0));
    EXPECT_GE(brightest(shot, *icon) - barLuminance, 120) << "the moon does not stand out";

    checkClicksOpenAndDismissalsClose(*icon);
}

class BLSwayWithoutXWayland : public BLSway {
protected:
    bool withXWayland() const override { return false; }
};

// Without XWayland no surface the client may place is left: the panel becomes a fixed-size
// toplevel, which the compositor floats instead of tiling it over the screen.
TEST_F(BLSwayWithoutXWayland, ThePanelFloatsAndIsNeverTiled) {
    ASSERT_NO_FATAL_FAILURE(startDemoHost());
    ASSERT_NO_FATAL_FAILURE(apply("empty-dark"));
    const std::string item = waitForItem(*host);
    ASSERT_FALSE(item.empty());
    session->activate(item, 1427, session->barHeight() / 2);
    ASSERT_TRUE(host->waitForLine("callback onShow"));
    nlohmann::json floating;
    auto panelFloats = [&] {
        try {
            const auto tree = nlohmann::json::parse(session->swaymsg({"-t", "get_tree"}));
            std::vector<std::string> all;
            collectWindows(tree, all);
            for (const auto& output : tree.value("nodes", nlohmann::json::array()))
                for (const auto& workspace : output.value("nodes", nlohmann::json::array())) {
                    if (!workspace.value("nodes", nlohmann::json::array()).empty())
                        return false; // something is tiled
                    for (const auto& f : workspace.value("floating_nodes", nlohmann::json::array()))
                        floating = f;
                }
            return all.size() == 1 && !floating.is_null();
        } catch (const nlohmann::json::exception&) {
            return false;
        }
    };
    ASSERT_TRUE(waitUntil(panelFloats)) << session->swaymsg({"-t", "get_tree"});
    EXPECT_EQ(floating["rect"].value("width", 0), 420);
    EXPECT_EQ(floating["rect"].value("height", 0), 206);
}

// Hosts that end with a tray holding the item: whatever way they exit, the process ends with
// its own status and Qt says nothing.
TEST_F(BLSway, HostsExitCleanlyWithTheItemInTheTray) {
    for (const char* mode : {"return-queued", "exit-queued", "disposed", "in-callback"}) {
        SCOPED_TRACE(mode);
        SessionProgram exitHost(*session, std::string("exit-") + mode,
                                std::vector<std::string>{BL_EXIT_HOST, mode});
        ASSERT_TRUE(exitHost.waitForLine("ready")) << exitHost.standardError();
        const std::string item = waitForItem(exitHost);
        ASSERT_FALSE(item.empty());
        if (std::string(mode) == "in-callback")
            session->activate(item, 1400, 10);
        else
            exitHost.writeLine("go");
        const std::optional<int> status = exitHost.waitForExit();
        ASSERT_TRUE(status) << "the host did not end";
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(exitHost.standardError(), "");
    }
}

} // namespace
