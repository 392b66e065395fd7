// Whole desktops on a private X display, each with its own tray: GNOME Shell with the
// AppIndicator extension (software GL) and KDE Plasma (kwin_x11, kded5's watcher,
// plasmashell). Each runs on its own session bus (GNOME also gets a private bus standing in for
// the system bus) with a home, runtime and configuration directory of its own. Every wait polls
// with a bound.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BLDesktopSession.h"

namespace desktop {

enum class XDesktopKind { Gnome, Plasma };

class XDesktop {
public:
    // plasmaTheme names the Plasma desktop theme to start with ("default", "breeze-dark").
    explicit XDesktop(XDesktopKind kind, const std::string& plasmaTheme = "default");
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Why the desktop could not start; empty when it runs with its tray host ready.
    std::string missing;

    // The environment of a program started on this desktop.
    std::vector<std::string> env() const;
    const std::string& workDir() const { return scratch_.path(); }
    // Runs a command line on the desktop and returns its standard output.
    std::string run(const std::vector<std::string>& argv) const;

    // The bar's rectangle: GNOME's top bar, Plasma's bottom panel.
    XRect bar() const;
    // The items the watcher holds ("service/path" each).
    std::vector<std::string> registeredItems() const;
    // Switches Plasma to another desktop theme while it runs.
    void applyPlasmaTheme(const std::string& theme) const;
    bool screenshot(const std::string& path) const;
    // GNOME Shell enters its overview once its start-up is complete, which may be after it
    // already answered that it was not in it; the overview takes the clicks meant for the bar.
    // Leaves it; false when it stays.
    bool leaveGnomeOverview() const;

private:
    bool startGnome();
    bool startPlasma(const std::string& theme);
    bool hostRegistered() const;

    XDesktopKind kind_;
    ScratchDirectory scratch_{"bl-xdesktop"};
    std::string display_;
    std::string bus_;
    std::string systemBus_;
    std::optional<Child> xvfb_;
    std::optional<Child> busDaemon_;
    std::optional<Child> systemBusDaemon_;
    std::vector<std::unique_ptr<Child>> programs_;
};

} // namespace desktop
