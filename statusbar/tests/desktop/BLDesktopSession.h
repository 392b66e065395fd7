// A private X display with a system tray (Xvfb and trayer), the demo host running the real
// panel on it, and the xdotool and xwininfo calls that drive and inspect it. Every wait polls
// its condition with a bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// Screen rectangles in X's coordinates: origin top-left, y down, pixels.
struct XRect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

// A fresh directory under /tmp (mode 0700), removed with all it holds when it goes. Its path is
// empty when it could not be made.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& prefix);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A child process with its standard input and output on pipes; terminated and reaped on
// destruction.
class Child {
public:
    // With passFd set, that descriptor becomes the child's descriptor 3; with stderrPath set,
    // standard error goes to that file instead of /dev/null.
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool pipeStdin,
          int passFd = -1, const std::string& stderrPath = "");
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running();
    // The child's PID (also its process group) while it runs; -1 once reaped.
    pid_t pid() const { return pid_; }
    // Closes the child's standard input (it reads end of file).
    void closeInput();
    // The wait status once the child has ended and been reaped.
    std::optional<int> waitStatus() const { return status_; }
    void writeLine(const std::string& line);
    // Reads what the child has written so far, split into lines.
    const std::vector<std::string>& lines();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    int in_ = -1;
    int out_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
};

// Whether a program of that name is on PATH.
bool onPath(const std::string& program);

bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds bound = std::chrono::seconds(10));

// Runs a command line (no shell) and returns its standard output.
std::string capture(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// The items the session's StatusNotifierWatcher holds ("service/path" each), asked by a command
// line that `run` runs as the session's user and returns the output of.
std::vector<std::string>
registeredNotifierItems(const std::function<std::string(const std::vector<std::string>&)>& run);

// Starts a program that announces something (a display number, a bus address) as one line on
// its descriptor 3, and returns that line; empty when it announced nothing in time.
std::string startAnnouncing(std::optional<Child>& child, const std::vector<std::string>& argv,
                            const std::vector<std::string>& env);
// Xvfb (1440 × 900) on a display it picks itself; its name (":N"), empty when it fails.
std::string startXvfb(std::optional<Child>& server);

class Display {
public:
    // Starts Xvfb (1440 × 900) and trayer at the top right; empty name when that fails.
    Display();
    ~Display();
    const std::string& name() const { return name_; }
    std::vector<std::string> env() const;
    std::string missing; // why the display could not be started

private:
    std::optional<Child> xvfb_;
    std::optional<Child> trayer_;
    std::string name_;
};

// Our tray icon on a display (a window of a brimlock-statusbar application, docked in the tray).
std::optional<XRect> findTrayIcon(const std::vector<std::string>& env);
// Clicks (button 1) at a point of a display.
void clickAt(const std::vector<std::string>& env, int x, int y);

// The demo host on a display, fed state documents on standard input.
class DemoHost {
public:
    // extraEnv (NAME=value) is added to the display's environment, for example a Qt scale.
    explicit DemoHost(const Display& display, const std::vector<std::string>& extraEnv = {});
    // On a desktop of its own environment, standard error into a file.
    DemoHost(const std::vector<std::string>& env, const std::string& stderrPath);
    // Closes standard input, as a host that quits does, and returns its exit status once it
    // has ended.
    std::optional<int> quit();
    void apply(const std::string& documentJson);
    std::size_t count(const std::string& callbackLine);
    bool waitForLine(const std::string& line,
                     std::chrono::milliseconds bound = std::chrono::seconds(10));

    // The tray icon and the panel window, found through the window tree.
    std::optional<XRect> trayIcon();
    // The panel is 420 points wide: 420 pixels unless the host runs at another scale.
    std::optional<XRect> visiblePanel(int width = 420);

    void click(int x, int y);
    void move(int x, int y);
    // Presses and releases a key (an X keysym name such as Escape).
    void key(const std::string& name);
    // One notch of the wheel (button 4 up, 5 down) at a point.
    void wheel(int x, int y, bool down);
    // A screenshot of the whole display.
    bool screenshot(const std::string& path);

private:
    std::vector<std::string> env_;
    Child child_;
};

// Reads one state document from the samples directory, as one line of JSON.
std::string sampleDocument(const std::string& name);

} // namespace desktop
