/*
 * Brings up a complete GNOME or Plasma desktop on a private X server and lets tests query and
 * drive it. The constructor works in a fixed order: tools, directories, X server, session bus,
 * then the shell, because env() hands each program the display and bus address obtained before it.
 * A step that fails stores its reason in missing and ends the start-up instead of throwing. Later
 * queries go through run(), which uses that same environment, and the yes/no probes search the
 * printed D-Bus reply for a boolean.
 */
#include "BLXDesktopSession.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace desktop {

namespace {

// Serves both as the directory name checked on disk and as the id enabled in the GNOME settings,
// so the two cannot drift apart.
constexpr const char* kGnomeExtension = "ubuntu-appindicators@ubuntu.com";

} // namespace

XDesktop::XDesktop(XDesktopKind kind, const std::string& plasmaTheme) : kind_(kind) {
    const std::vector<const char*> gnomeTools = {"gnome-shell", "dbus-daemon", "dbus-send",
                                                 "xdotool", "import"};
    const std::vector<const char*> plasmaTools = {
        "kwin_x11",    "kded5",     "plasmashell", "plasma-apply-desktoptheme",
        "dbus-daemon", "dbus-send", "xdotool",     "import"};
    // Checked before any process starts; only the first tool not found is reported.
    for (const char* tool : kind == XDesktopKind::Gnome ? gnomeTools : plasmaTools) {
        if (!onPath(tool)) {
            missing = std::string(tool) + " is not installed";
            return;
        }
    }
    if (kind == XDesktopKind::Gnome &&
        !std::filesystem::exists(std::string("/usr/share/gnome-shell/extensions/") +
                                 kGnomeExtension)) {
        missing = "the AppIndicator extension is not installed";
        return;
    }
    if (workDir().empty()) {
        missing = "no temporary directory";
        return;
    }
    // XDG_RUNTIME_DIR must be accessible to its owner alone, hence mode 0700 for the run
    // directory.
    std::filesystem::create_directories(workDir() + "/home/.config");
    ::mkdir((workDir() + "/run").c_str(), 0700);

    display_ = startXvfb(xvfb_);
    if (display_.empty()) {
        missing = "Xvfb did not start";
        return;
    }
    // With --nofork the daemon stays the direct child, so busDaemon_ holds the process that serves
    // the bus; its address is written to descriptor 3.
    bus_ = startAnnouncing(busDaemon_,
                           {"dbus-daemon", "--session", "--nofork", "--print-address=3"}, {});
    if (bus_.empty()) {
        missing = "no session bus";
        return;
    }
    const bool started = kind == XDesktopKind::Gnome ? startGnome() : startPlasma(plasmaTheme);
    // Skipped after a failed start, so the more specific reason survives. For Plasma this is the
    // real wait, since startPlasma() only gets the watcher loaded; startGnome() has already seen
    // the host once.
    if (started && !waitUntil([&] { return hostRegistered(); }, std::chrono::seconds(40)))
        missing = "the desktop's tray host did not come up";
}

// A pid of 0 has to be skipped: negated it is still 0, and kill() would then signal the test's own
// process group. Also runs after an early return, when the list and optionals may be empty.
XDesktop::~XDesktop() {
    // The shells start helpers of their own in their process groups: end those groups.
    for (auto it = programs_.rbegin(); it != programs_.rend(); ++it)
        if ((*it)->pid() > 0)
            ::kill(-(*it)->pid(), SIGTERM);
    // The desktop programs go before the buses and the X server they are connected to.
    programs_.clear();
    busDaemon_.reset();
    systemBusDaemon_.reset();
    xvfb_.reset();
}

std::vector<std::string> XDesktop::env() const {
    // The empty WAYLAND_DISPLAY and the xcb platform keep programs on the private X display even
    // when the tests are run from a Wayland session.
    std::vector<std::string> out = {"DISPLAY=" + display_,
                                    "DBUS_SESSION_BUS_ADDRESS=" + bus_,
                                    "HOME=" + workDir() + "/home",
                                    "XDG_CONFIG_HOME=" + workDir() + "/home/.config",
                                    "XDG_RUNTIME_DIR=" + workDir() + "/run",
                                    "XDG_SESSION_TYPE=x11",
                                    "WAYLAND_DISPLAY=",
                                    "QT_QPA_PLATFORM=xcb",
                                    "LIBGL_ALWAYS_SOFTWARE=1"};
    if (kind_ == XDesktopKind::Gnome) {
        out.push_back("XDG_CURRENT_DESKTOP=GNOME");
        // Makes GSettings read the keyfile that startGnome() writes under XDG_CONFIG_HOME; with
        // another backend the extension would not be enabled.
        out.push_back("GSETTINGS_BACKEND=keyfile");
        out.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + systemBus_);
    } else {
        out.push_back("XDG_CURRENT_DESKTOP=KDE");
        out.push_back("KDE_FULL_SESSION=true");
    }
    return out;
}

std::string XDesktop::run(const std::vector<std::string>& argv) const {
    return capture(argv, env());
}

bool XDesktop::startGnome() {
    // Must come before gnome-shell starts, because env() copies this address. The --session
    // configuration lets an ordinary user run the daemon.
    systemBus_ = startAnnouncing(systemBusDaemon_,
                                 {"dbus-daemon", "--session", "--nofork", "--print-address=3"}, {});
    if (systemBus_.empty()) {
        missing = "no stand-in system bus";
        return false;
    }
    // The extension enabled, the welcome tour already seen.
    std::filesystem::create_directories(workDir() + "/home/.config/glib-2.0/settings");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // shell reads it.
    std::ofstream(workDir() + "/home/.config/glib-2.0/settings/keyfile")
        << "[org/gnome/shell]\n"
        << "enabled-extensions=['" << kGnomeExtension << "']\n"
        << "welcome-dialog-last-shown-version='999'\n";
    programs_.push_back(std::make_unique<Child>(
        std::vector<std::string>{"gnome-shell", "--x11", "--replace"}, env(), false));
    if (!waitUntil([&] { return hostRegistered(); }, std::chrono::seconds(40))) {
        missing = "GNOME Shell did not start its tray";
        return false;
    }
    // GNOME starts in the overview, which hides windows: leave it.
    const bool left = leaveGnomeOverview();
    if (!left)
        missing = "GNOME Shell stayed in the overview";
    return left;
}

bool XDesktop::leaveGnomeOverview() const {
    // Anything but an explicit "boolean false" counts as active, including an empty reply from a
    // failed call.
    auto overviewActive = [&] {
        return run({"dbus-send", "--session", "--print-reply", "--dest=org.gnome.Shell",
                    "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Get",
                    "string:org.gnome.Shell", "string:OverviewActive"})
                   .find("boolean false") == std::string::npos;
    };
    return waitUntil([&] {
        if (!overviewActive())
            return true;
        // Sends one Escape per poll and reports false, so success always rests on a later reading
        // of the property.
        run({"xdotool", "key", "Escape"});
        return false;
    });
}

bool XDesktop::startPlasma(const std::string& theme) {
    // Written before plasmashell starts, so the theme is in place from its first drawing.
    std::ofstream(workDir() + "/home/.config/plasmarc") << "[Theme]\nname=" << theme << "\n";
    for (const char* program : {"kwin_x11", "kded5", "plasmashell"})
        programs_.push_back(
            std::make_unique<Child>(std::vector<std::string>{program}, env(), false));
    // A session manager would have kded load the watcher; here it is asked to.
    const bool loaded = waitUntil(
        [&] {
            // Repeated because kded5 may not be on the bus yet; such a call prints no "boolean
            // true".
            return run({"dbus-send", "--session", "--print-reply", "--dest=org.kde.kded5", "/kded",
                        "org.kde.kded5.loadModule", "string:statusnotifierwatcher"})
                       .find("boolean true") != std::string::npos;
        },
        std::chrono::seconds(30));
    if (!loaded)
        missing = "kded5 did not load the StatusNotifierItem watcher";
    return loaded;
}

// A watcher can run before any tray has registered as host, so its property is asked for, not just
// its presence. No answer counts as false.
bool XDesktop::hostRegistered() const {
    return run({"dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                "string:org.kde.StatusNotifierWatcher", "string:IsStatusNotifierHostRegistered"})
               .find("boolean true") != std::string::npos;
}

XRect XDesktop::bar() const {
    // GNOME's top bar is 32 pixels high here, Plasma's bottom panel 44.
    if (kind_ == XDesktopKind::Gnome)
        return {0, 0, 1440, 32};
    // The top edge is 900 - 44 = 856, so the panel ends at the bottom of a 1440 by 900 screen.
    return {0, 900 - 44, 1440, 44};
}

std::vector<std::string> XDesktop::registeredItems() const {
    return registeredNotifierItems(
        [this](const std::vector<std::string>& argv) { return run(argv); });
}

void XDesktop::applyPlasmaTheme(const std::string& theme) const {
    run({"plasma-apply-desktoptheme", theme});
}

bool XDesktop::screenshot(const std::string& path) const {
    std::error_code ignored;
    // With an old picture gone, the file's existence afterwards shows that import wrote a new one;
    // run() returns only output, not an exit status.
    std::filesystem::remove(path, ignored);
    run({"import", "-window", "root", path});
    return std::filesystem::exists(path);
}

} // namespace desktop
