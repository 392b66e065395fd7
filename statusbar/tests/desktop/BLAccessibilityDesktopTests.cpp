// The panel as keyboard and screen-reader users meet it: its accessible tree read over a real
// AT-SPI registry on a private session bus, actions pressed through it, the events it raises, and
// real key events on a real X server with a tray.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

// The toolkit's headers come before Qt's, whose keyword macros would clash with them.
#include "BLAccessibilitySession.h"
#include "BLDesktopSession.h"
#include "BLDisplaySuite.h"
#include "model/BLPalette.h"

#include <QColor>
#include <QImage>

using desktop::AccessibleReader;
using desktop::DemoHost;
using desktop::sampleDocument;
using desktop::waitUntil;

namespace {

// Each test gets a fresh reader and a fresh demo host, while the display and the accessibility bus
// are shared by the whole suite. A test feeds the host a document, opens the panel from the tray
// icon, then compares what the reader sees in the accessible tree with what the host prints as its
// callbacks run. Both live in other processes' time, so nearly every check polls through waitUntil
// instead of looking once.
class BLAccessibility : public desktop::DisplaySuite {
protected:
    static void SetUpTestSuite() {
        DisplaySuite::SetUpTestSuite();
        // Without a display there is nothing to attach a bus to, so the pointer stays null. SetUp
        // may touch it only after its skip check.
        if (!display->name().empty())
            bus = new desktop::AccessibilityBus(*display);
    }
    static void TearDownTestSuite() {
        // The bus was built from the display, so it goes before the base class takes the display
        // down.
        delete bus;
        bus = nullptr;
        DisplaySuite::TearDownTestSuite();
    }
    void SetUp() override {
        DisplaySuite::SetUp();
        // A skip inside the base SetUp returns from that function only. Without this check the
        // code below would run on and dereference a bus that may be null.
        if (IsSkipped())
            return;
        if (!bus->missing.empty())
            GTEST_SKIP() << bus->missing;
        // The reader is waited for before the host starts, so a tree that cannot be read is told
        // apart from a host that does not come up.
        reader = std::make_unique<AccessibleReader>(*display, *bus);
        ASSERT_TRUE(reader->waitReady()) << "the accessible tree cannot be read";
        host = std::make_unique<DemoHost>(*display, bus->env());
        ASSERT_TRUE(host->waitForLine("ready"));
        // openPanel dereferences the icon's position without a check, so no test may begin before
        // the icon exists.
        ASSERT_TRUE(waitUntil([&] { return host->trayIcon().has_value(); }))
            << "the tray icon never appeared";
    }
    void TearDown() override {
        // Reverse order of creation: the host ends while the reader is still there.
        host.reset();
        reader.reset();
    }

    // Clicks the middle of the tray icon (left edge 100 and width 24 give x 112), then waits for
    // three things in turn: the window, the host's onShow line and a focused node. Keys sent
    // before the last of these could miss the panel. A failed ASSERT in here ends this helper, not
    // the test that called it.
    void openPanel() {
        const desktop::XRect icon = *host->trayIcon();
        host->click(icon.x + icon.width / 2, icon.y + icon.height / 2);
        ASSERT_TRUE(waitUntil([&] { return host->visiblePanel().has_value(); }));
        ASSERT_TRUE(host->waitForLine("callback onShow"));
        ASSERT_TRUE(waitUntil([&] { return reader->focused() != "none"; }))
            << "the panel opened with no focus inside";
    }
    // Gives false when the wait runs out, leaving each caller to choose between ASSERT and EXPECT.
    bool waitClosed() {
        return waitUntil([&] { return !host->visiblePanel().has_value(); });
    }
    // The node line of the first node whose "ROLE|NAME" is that, or "" when there is none.
    std::string node(const std::string& roleAndName) {
        // A tree line reads "DEPTH|ROLE|NAME|VALUE|STATES", with "-" for no value. The bars on
        // both sides make the match cover the whole name: "push button|Refresh" does not find
        // "push button|Refresh this account". Where several nodes share role and name, the first
        // in tree order wins.
        for (const std::string& line : reader->tree())
            if (line.find("|" + roleAndName + "|") != std::string::npos)
                return line;
        return "";
    }
    // Reads the tree anew on each try and compares only the end of the line, so the given states
    // may be a tail of the full list: "checked,sensitive,showing" also fits a node that is
    // focusable as well. What stands between the named states still counts, since the tail must
    // match without gaps.
    bool waitFor(const std::string& roleAndName, const std::string& states) {
        return waitUntil([&] {
            const std::string line = node(roleAndName);
            // The length test comes first because the subtraction below is unsigned and would wrap
            // on a short line, including the empty one that node gives for a missing node.
            return line.size() >= states.size() &&
                   line.compare(line.size() - states.size(), states.size(), states) == 0;
        });
    }

    // Static because the suite-wide set-up, itself static, creates it once for all tests. Owned
    // here and deleted in TearDownTestSuite.
    static inline desktop::AccessibilityBus* bus = nullptr;
    std::unique_ptr<AccessibleReader> reader;
    std::unique_ptr<DemoHost> host;
};

// Every node but the text labels, which the table names only where they carry what matters.
std::vector<std::string> withoutLabels(const std::vector<std::string>& nodes) {
    // Keeps the order of the remaining nodes, which the comparison with the expected table depends
    // on.
    std::vector<std::string> out;
    for (const std::string& n : nodes)
        if (n.find("|label|") == std::string::npos)
            out.push_back(n);
    return out;
}

// Compares whole lines, so depth, value and states must all agree, unlike node, which looks at
// role and name alone.
bool contains(const std::vector<std::string>& nodes, const std::string& line) {
    return std::find(nodes.begin(), nodes.end(), line) != nodes.end();
}

// The index doubles as the percentage: 60 accounts run from "account 0" at 0 % to "account 59" at
// 59 %. A count above 101 would give percentages over 100.
std::string manyCompactAccounts(int count) {
    nlohmann::json accounts = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        accounts.push_back({{"id", "a" + std::to_string(i)},
                            {"name", "account " + std::to_string(i)},
                            {"windows", {{{"label", "Usage"}, {"usedPct", i}}}}});
    return nlohmann::json{{"layout", "Compact"}, {"accounts", accounts}}.dump();
}

} // namespace

// The control list must match in full and in order, so an extra, missing or moved node fails the
// case. Labels are only looked up one by one.
TEST_F(BLAccessibility, TheTreeTellsRolesNamesValuesAndStates) {
    struct Case {
        const char* sample;
        std::vector<std::string> controls; // every node but labels, in order
        std::vector<std::string> labels;   // some of the labels
    };
    // The states of a control that is usable and visible but neither focused nor checked. The
    // order of the words matters, as lines are compared as plain text.
    const std::string enabled = "focusable,sensitive,showing";
    // In "2|progress bar|Weekly|76|sensitive,showing" the node lies two levels below the frame and
    // its value is 76. The row marked focused is where the panel puts the focus on opening: the
    // "All" chip where there are provider chips, otherwise the header's Refresh, even while that
    // is disabled.
    const Case cases[] = {
        {"cards-dark",
         {"0|frame|Brimlock|-|sensitive,showing",
          "1|radio button|All|-|focusable,focused,checked,sensitive,showing",
          "1|radio button|Codex|-|" + enabled, "1|radio button|Claude Code|-|" + enabled,
          "1|push button|Refresh|-|" + enabled, "1|panel|work@example.com|-|" + enabled,
          // Shown only on hover or focus, yet there to be pressed.
          "2|push button|Refresh this account|-|focusable,sensitive",
          "2|progress bar|5-hour|42|sensitive,showing",
          "2|progress bar|Weekly|76|sensitive,showing",
          "2|progress bar|Monthly|93|sensitive,showing", "1|panel|personal|-|" + enabled,
          "2|push button|Refresh this account|-|focusable,sensitive",
          "2|progress bar|Session|12|sensitive,showing", "1|panel|grok-team|-|" + enabled,
          "2|push button|Refresh this account|-|focusable,sensitive",
          "1|push button|Open app|-|" + enabled, "1|push button|Quit|-|" + enabled},
         {"2|label|work@example.com|-|sensitive,showing",
          "2|label|42% used \u00b7 in 2h 10m|-|sensitive,showing",
          "2|label|No usage data yet|-|sensitive,showing"}},
        {"oneline-folding",
         {"0|frame|Brimlock|-|sensitive,showing",
          "1|push button|Refresh|-|focusable,focused,sensitive,showing",
          "1|panel|claude-work|-|focusable,expandable,sensitive,showing",
          "2|push button|Refresh this account|-|focusable,sensitive",
          "2|progress bar|Opus weekly|12|sensitive,showing", "1|panel|antigravity|-|" + enabled,
          "2|progress bar|Daily|70|sensitive,showing",
          "1|panel|droid|-|focusable,expandable,sensitive,showing",
          "2|progress bar|Daily|29|sensitive,showing", "1|push button|Open app|-|" + enabled,
          "1|push button|Quit|-|" + enabled},
         {}},
        {"busy-spins",
         {"0|frame|Brimlock|-|sensitive,showing",
          // Busy: the header refresh is disabled, the busy account's button shows, disabled.
          "1|push button|Refresh|-|focusable,focused,showing", "1|panel|refreshing|-|" + enabled,
          "2|push button|Refresh this account|-|focusable,showing",
          "2|progress bar|5-hour|30|sensitive,showing", "1|panel|idle|-|" + enabled,
          "2|push button|Refresh this account|-|focusable,sensitive",
          "2|progress bar|Credits|64|sensitive,showing", "1|push button|Open app|-|" + enabled,
          "1|push button|Quit|-|" + enabled},
         {}},
        {"empty-light",
         {"0|frame|Brimlock|-|sensitive,showing",
          "1|push button|Refresh|-|focusable,focused,sensitive,showing",
          "1|push button|Open app|-|" + enabled, "1|push button|Quit|-|" + enabled},
         {"1|label|No usage data yet|-|sensitive,showing",
          "1|label|Add an account in Brimlock to show live usage here.|-|sensitive,showing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        host->apply(sampleDocument(c.sample));
        openPanel();
        // Read once, so that controls and labels are judged on the same state of the tree.
        const std::vector<std::string> nodes = reader->tree();
        EXPECT_EQ(withoutLabels(nodes), c.controls);
        for (const std::string& label : c.labels)
            EXPECT_TRUE(contains(nodes, label)) << label;
        // The panel must be gone before the next sample. openPanel waits for a visible panel, and
        // one left open would satisfy that at once.
        host->key("Escape");
        ASSERT_TRUE(waitClosed());
    }
}

// Drives the controls through their accessible actions, with no pointer or key involved except to
// open and close the panel.
TEST_F(BLAccessibility, ActionsPressControlsAndEventsFollowTheWindowAndItsRebuilds) {
    host->apply(sampleDocument("cards-dark"));
    openPanel();
    EXPECT_TRUE(waitUntil([&] { return reader->events("window:activate|frame|Brimlock") > 0; }));
    EXPECT_TRUE(waitUntil([&] { return reader->events("focus:|radio button|All") > 0; }));

    ASSERT_TRUE(reader->press("push button", "Refresh"));
    EXPECT_TRUE(host->waitForLine("callback onRefresh"));
    ASSERT_TRUE(reader->press("radio button", "Codex"));
    EXPECT_TRUE(host->waitForLine("callback onSelectProvider CODEX"));
    // Selection and focus are separate here. Pressing Codex moves the check to it, while "All"
    // keeps the focus: its expected states have "focused" followed directly by "sensitive", which
    // leaves no room for "checked".
    EXPECT_TRUE(waitFor("radio button|Codex", "checked,sensitive,showing"));
    EXPECT_TRUE(waitFor("radio button|All", "focusable,focused,sensitive,showing"));

    // A document while open rebuilds the content: the old children go, the new ones come.
    const std::size_t removed = reader->events("object:children-changed:remove|frame|Brimlock");
    // The counts only grow and may already include events from opening the panel, so the check
    // below asks for more than these figures, not for more than zero.
    const std::size_t added = reader->events("object:children-changed:add|frame|Brimlock");
    host->apply(sampleDocument("cards-light"));
    EXPECT_TRUE(waitUntil([&] {
        return reader->events("object:children-changed:remove|frame|Brimlock") > removed &&
               reader->events("object:children-changed:add|frame|Brimlock") > added;
    })) << "a rebuild raised no children-changed events";

    host->key("Escape");
    ASSERT_TRUE(waitClosed());
    EXPECT_TRUE(waitUntil([&] { return reader->events("window:deactivate|frame|Brimlock") > 0; }));

    // An account that folds toggles through its action.
    host->apply(sampleDocument("oneline-folding"));
    openPanel();
    ASSERT_TRUE(reader->press("panel", "claude-work"));
    // "expanded" is the word that was not there before the press. With "focusable" directly
    // followed by "expandable", the line also says that the action did not move the focus to the
    // account.
    EXPECT_TRUE(waitFor("panel|claude-work", "focusable,expandable,expanded,sensitive,showing"));
}

// The steps of a case run in one open panel, each from the state the last one left. That is why
// Tab comes back to the Codex chip in the first case: an earlier step selected it.
TEST_F(BLAccessibility, KeysWalkThePanelAsAMenu) {
    // One key press and what must hold after it. A focused value of "none" means that the key
    // closes the panel.
    struct Step {
        const char* key;              // an X keysym, as xdotool names it
        const char* focused;          // "ROLE|NAME" afterwards
        const char* callback;         // a host line the key must bring, or null
        // Compared by waitFor as the end of the line. "focused,expandable,sensitive,showing"
        // therefore means folded again, since "expanded" would stand before "sensitive".
        const char* states = nullptr; // how the focused node's states end, when given
    };
    struct Case {
        const char* sample;
        const char* initial;
        std::vector<Step> steps;
    };
    // The last case must stay last: its final key ends the host, and any later case would have
    // none to talk to.
    const Case cases[] = {
        {"cards-dark",
         "radio button|All",
         {{"Right", "radio button|Codex", nullptr},
          {"Right", "radio button|Claude Code", nullptr},
          {"Right", "radio button|Claude Code", nullptr}, // the group's end: no wrap
          {"Left", "radio button|Codex", nullptr},
          {"space", "radio button|Codex", "callback onSelectProvider CODEX"},
          {"Tab", "push button|Refresh", nullptr},
          {"Return", "push button|Refresh", "callback onRefresh"},
          {"Tab", "panel|work@example.com", nullptr},
          {"Tab", "push button|Refresh this account", nullptr},
          {"KP_Enter", "push button|Refresh this account", "callback onRefreshAccount acct-codex"},
          {"Tab", "panel|personal", nullptr},
          {"Tab", "push button|Refresh this account", nullptr},
          {"Tab", "panel|grok-team", nullptr},
          {"Tab", "push button|Refresh this account", nullptr},
          {"Tab", "push button|Open app", nullptr},
          {"Tab", "push button|Quit", nullptr},
          {"Tab", "radio button|Codex", nullptr}, // back to the group, at its selected chip
          {"shift+Tab", "push button|Quit", nullptr},
          {"shift+Tab", "push button|Open app", nullptr},
          {"space", "none", "callback onOpenHide"}}},
        {"oneline-folding",
         "push button|Refresh",
         {{"Tab", "panel|claude-work", nullptr},
          {"Left", "panel|claude-work", nullptr}, // arrows act only within a group
          {"space", "panel|claude-work", nullptr, "expandable,expanded,sensitive,showing"},
          {"Tab", "push button|Refresh this account", nullptr},
          {"shift+Tab", "panel|claude-work", nullptr},
          {"Return", "panel|claude-work", nullptr, "focused,expandable,sensitive,showing"},
          {"shift+Tab", "push button|Refresh", nullptr},
          {"shift+Tab", "push button|Quit", nullptr},
          {"Escape", "none", nullptr}}},
        {"empty-light",
         "push button|Refresh",
         {{"Tab", "push button|Open app", nullptr},
          {"Tab", "push button|Quit", nullptr},
          {"Tab", "push button|Refresh", nullptr},
          {"a", "push button|Refresh", nullptr}, // other keys do nothing and close nothing
          {"shift+Tab", "push button|Quit", nullptr},
          {"Return", "none", "callback onQuit"}}}, // the demo host ends here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        host->apply(sampleDocument(c.sample));
        openPanel();
        EXPECT_EQ(reader->focused(), c.initial);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.key);
            // The same line may have been printed by an earlier step or case, so the key has to
            // raise the count, not merely find the line.
            const std::size_t before = step.callback ? host->count(step.callback) : 0;
            host->key(step.key);
            if (step.callback) {
                EXPECT_TRUE(waitUntil([&] { return host->count(step.callback) > before; }));
            }
            // With the panel closed there is no focused node or state left to compare. The
            // callback, if one is expected, has been checked by now.
            if (std::string(step.focused) == "none") {
                EXPECT_TRUE(waitClosed());
                continue;
            }
            EXPECT_TRUE(waitUntil([&] { return reader->focused() == step.focused; }))
                << "focus is on " << reader->focused();
            if (step.states) {
                EXPECT_TRUE(waitFor(step.focused, step.states)) << node(step.focused);
            }
        }
        // Each case ends on a key that closes the panel, so this acts only when that did not
        // happen, and keeps the failure from spreading into the next case.
        if (host->visiblePanel()) {
            host->key("Escape");
            ASSERT_TRUE(waitClosed());
        }
    }
}

TEST_F(BLAccessibility, TheKeyboardScrollsTheAccountsToKeepTheFocusInView) {
    host->apply(manyCompactAccounts(60));
    openPanel();
    // "showing" is missing from a node's states while it is scrolled out of view. The focus check
    // further down confirms that this account is in the tree.
    EXPECT_EQ(node("panel|account 59").find("showing"), std::string::npos)
        << "the last account shows before scrolling: " << node("panel|account 59");
    // Going backwards from Refresh wraps to the end of the panel: Quit, Open app, then the last
    // account. These accounts are not marked refreshable, so no button of their own comes in
    // between.
    for (const char* key : {"shift+Tab", "shift+Tab", "shift+Tab"})
        host->key(key);
    ASSERT_TRUE(waitUntil([&] { return reader->focused() == "panel|account 59"; }));
    EXPECT_TRUE(waitFor("panel|account 59", "focusable,focused,sensitive,showing"));
}

// The desktop's contrast preference, read through the settings portal and followed while the
// host runs: the default colours without it, the high-contrast ones once it is set.
TEST_F(BLAccessibility, TheHighContrastPaletteFollowsTheDesktopsPreference) {
    // The host has been running since SetUp, so it meets this portal, and later the changed
    // preference, while already up.
    desktop::Child portal({BL_FAKE_PORTAL, "light", "normal"}, bus->env(), true);
    ASSERT_TRUE(waitUntil([&] { return !portal.lines().empty(); })) << "no portal";
    host->apply(sampleDocument("cards-light"));
    std::filesystem::create_directories(BL_SCREENSHOT_DIR);

    // The first bar of the first card: its 42 % fill from x 20, its track to the right.
    auto barColours = [&](const char* name) {
        openPanel();
        // If the panel did not open, openPanel has recorded the failure, and the empty rectangle
        // keeps this line from dereferencing nothing.
        const desktop::XRect panel = host->visiblePanel().value_or(desktop::XRect{});
        const std::string path = std::string(BL_SCREENSHOT_DIR) + "/" + name + ".png";
        EXPECT_TRUE(host->screenshot(path));
        const QImage shot(QString::fromStdString(path));
        // The row lies 124 pixels below the panel's top. On it, x 40 is 20 pixels into the fill
        // and x 350 is on the track past its end.
        const int y = panel.y + 60 + 44 + 20;
        std::pair<QColor, QColor> colours{shot.pixelColor(panel.x + 40, y),
                                          shot.pixelColor(panel.x + 350, y)};
        // Closing here lets the function be called again and again, as the polling below does.
        host->key("Escape");
        EXPECT_TRUE(waitClosed());
        return colours;
    };
    // Palette channels run from 0 to 1 and are scaled to 0 to 255. A channel of 0.5 becomes 128,
    // and a pixel from 126 to 130 is accepted.
    auto expectColour = [](const QColor& actual, const tk::Color& want, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_NEAR(actual.red(), std::lround(want.red * 255), 2);
        EXPECT_NEAR(actual.green(), std::lround(want.green * 255), 2);
        EXPECT_NEAR(actual.blue(), std::lround(want.blue * 255), 2);
    };

    const BLPalette standard = BLPaletteForDark(false);
    // The default colours have to be read before the portal is told to change, as the host follows
    // the change while it runs.
    const auto [fill, track] = barColours("contrast-normal");
    expectColour(fill, standard.usageNormal, "default fill");
    expectColour(track, standard.track, "default track");

    portal.writeLine("high");
    // The first line came at the start. The second is awaited so that the panel is not looked at
    // before the portal has responded to "high".
    ASSERT_TRUE(waitUntil([&] { return portal.lines().size() >= 2; }));
    const BLPalette high = BLHighContrastPalette(false);
    // Each try opens the panel, takes a picture and closes it again. The red channel of the track
    // alone decides when the new palette has arrived; the full comparison follows once it has.
    EXPECT_TRUE(waitUntil([&] {
        const auto [highFill, highTrack] = barColours("contrast-high");
        return std::abs(highTrack.red() - std::lround(high.track.red * 255)) <= 2;
    })) << "the panel kept its colours after the desktop asked for higher contrast";
    // The colours seen inside the wait are local to it, so one more picture is taken for the exact
    // check.
    const auto [highFill, highTrack] = barColours("contrast-high");
    expectColour(highFill, high.usageNormal, "high-contrast fill");
    expectColour(highTrack, high.track, "high-contrast track");
}

// A tray driven by the keyboard sends Activate with no click: the panel opens with the focus
// inside, and the keys reach it.
TEST_F(BLAccessibility, ATraysActivateOpensThePanelWithTheFocusInside) {
    // Stands in for a tray's watcher and prints each status item it learns of, which tells the
    // test where to send the call.
    desktop::Child watcher({"/usr/bin/python3", BL_SNI_WATCHER}, bus->env(), false);
    std::string item;
    ASSERT_TRUE(waitUntil([&] {
        // Takes lines that begin with "item " and drops those five characters. What remains is the
        // service name, a space and the object path, split apart below.
        for (const std::string& line : watcher.lines())
            if (line.rfind("item ", 0) == 0)
                item = line.substr(5);
        return !item.empty();
    })) << "the status item never registered with the watcher";
    host->apply(sampleDocument("cards-dark"));

    const std::string service = item.substr(0, item.find(' '));
    const std::string path = item.substr(item.find(' ') + 1);
    // dbus-send finds the session bus through its environment, so the bus's variables are added to
    // those of the display.
    std::vector<std::string> env = display->env();
    const std::vector<std::string> busEnv = bus->env();
    env.insert(env.end(), busEnv.begin(), busEnv.end());
    // The method takes a screen position as two 32-bit integers, here x 1400 and y 12. Nothing is
    // clicked, so openPanel is not used and the focus has to come from the panel itself.
    desktop::capture({"dbus-send", "--session", "--type=method_call", "--dest=" + service, path,
                      "org.kde.StatusNotifierItem.Activate", "int32:1400", "int32:12"},
                     env);
    ASSERT_TRUE(waitUntil([&] { return host->visiblePanel().has_value(); })) << "no panel";
    EXPECT_TRUE(waitUntil([&] { return reader->focused() == "radio button|All"; }))
        << "focus is on " << reader->focused();
    // Moving from the "All" chip to Refresh in one Tab passes over the other chips and shows that
    // real key events reach a panel opened without a click.
    host->key("Tab");
    EXPECT_TRUE(waitUntil([&] { return reader->focused() == "push button|Refresh"; }))
        << "focus is on " << reader->focused();
    host->key("Escape");
    EXPECT_TRUE(waitClosed());
}
