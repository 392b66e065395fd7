// A private Wayland desktop: headless sway (it refuses to run as root, so under root it runs as
// an unprivileged user made for the tests) inside its own D-Bus session, swaybar as the
// StatusNotifierItem tray, XWayland for X11 clients. Programs start inside the session with
// `swaymsg exec`, so they get its environment; dbus-send, grim and swaymsg run as the session's
// user. Every wait polls with a bound.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BLDesktopSession.h"

namespace desktop {

enum class SwayBarKind { None, Swaybar, Waybar };

struct SwayBar {
    int height = 0; // the bar along the top edge: the workspace starts below it
};

class SwaySession {
public:
    // SwayBarKind::None starts sway without a bar (a tray that appears later: addBar); xwayland
    // false leaves X11 clients without a server.
    explicit SwaySession(SwayBarKind bar = SwayBarKind::Swaybar, bool xwayland = true);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // Why the session could not start; empty when it runs.
    std::string missing;

    // Runs a command line as the session's user with the session's environment.
    std::string run(const std::vector<std::string>& argv) const;
    // Starts a shell command inside the session (swaymsg exec).
    void exec(const std::string& shellCommand) const;
    // Writes the bar into the configuration and reloads, which also restarts a running bar.
    void addBar();
    void reload() const;

    std::string swaymsg(const std::vector<std::string>& args) const;
    // The top bar's height from the tree; 0 while no bar is mapped.
    int barHeight() const;
    // Screenshot of the whole output; false when grim fails.
    bool screenshot(const std::string& path) const;
    // The items the watcher holds ("service/path" each).
    std::vector<std::string> registeredItems() const;
    // The PID of the process owning a bus name; 0 when nobody owns it.
    pid_t busNameOwner(const std::string& name) const;
    // Calls the item's Activate(x, y), as the bar does on a click.
    bool activate(const std::string& item, int x, int y) const;
    // Real input through the compositor's seat: a left click at a point of the output, from a
    // virtual pointer.
    void click(int x, int y);
    // A virtual keyboard that stays for the session (a keyboard added later moves the focus):
    // add it before whatever is to receive its keys maps. pressKey adds it if need be and
    // presses and releases an evdev key code, with Shift held if asked.
    void addKeyboard();
    void pressKey(unsigned evdevCode, bool shift = false);
    // Makes `path` a file or FIFO the session's user may use.
    void handOver(const std::string& path) const;

    const std::string& workDir() const { return scratch_.path(); }
    const std::string& xDisplay() const { return display_; }

private:
    void writeConfig(SwayBarKind bar) const;
    bool xwayland_ = true;
    std::vector<std::string> asUser(const std::vector<std::string>& argv) const;
    std::vector<std::string> sessionEnv() const;

    ScratchDirectory scratch_{"bl-sway"};
    std::string runtime_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool switchUser_ = false;
    std::optional<Child> sway_;
    std::string bus_;
    std::string display_;
    std::string swaysock_;
    std::unique_ptr<class SessionProgram> pointer_;
    std::unique_ptr<class SessionProgram> keyboard_;
};

// A program started inside the session: standard input from a FIFO the test writes, standard
// output and error to files, its PID and exit status written by the shell around it.
class SessionProgram {
public:
    SessionProgram(const SwaySession& session, const std::string& name,
                   const std::vector<std::string>& argv, const std::string& environment = "");
    ~SessionProgram();
    SessionProgram(const SessionProgram&) = delete;
    SessionProgram& operator=(const SessionProgram&) = delete;

    void writeLine(const std::string& line);
    // Ends standard input: the program reads end of file.
    void closeInput();
    std::vector<std::string> lines() const;
    bool waitForLine(const std::string& line,
                     std::chrono::milliseconds bound = std::chrono::seconds(15));
    std::string standardError() const;
    pid_t pid() const;
    // The exit status once the program has ended.
    std::optional<int> exitStatus() const;
    std::optional<int> waitForExit(std::chrono::milliseconds bound = std::chrono::seconds(15));

private:
    std::string base_;
    int input_ = -1;
};

std::string readFile(const std::string& path);

} // namespace desktop
