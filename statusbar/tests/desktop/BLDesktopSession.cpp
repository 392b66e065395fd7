/*
 * Runs programs as child processes, collects their output as lines, and builds on that a virtual X
 * display with a tray and a host program driven through its standard input. Control goes out as
 * lines of text or as short runs of X tools; results come back by polling the collected lines or
 * the window tree until a condition holds or a time bound passes. The display has to be up before
 * a host is started with its environment, and has to outlive that host. Failures mostly show as
 * empty strings, empty optionals or false, not as exceptions.
 */
#include "BLDesktopSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

extern char** environ;

namespace desktop {

namespace {

// The result points into the given strings, which must stay alive and unchanged until exec. The
// closing null pointer marks the end of the list for execvpe.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The current environment with overrides (NAME=value) replacing variables of the same name.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Comparing the name together with its "=" keeps a longer name from matching: for
        // DISPLAY=:0 the first 8 characters of an override must be "DISPLAY=".
        for (const std::string& o : overrides)
            replaced |= o.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            out.push_back(entry);
    }
    out.insert(out.end(), overrides.begin(), overrides.end());
    return out;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp writes the chosen name over the X characters in place, so pattern holds the real
    // path only after success.
    if (::mkdtemp(pattern.data()))
        path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    if (path_.empty())
        return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             bool pipeStdin, int passFd, const std::string& stderrPath) {
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    if ((pipeStdin && ::pipe2(inPipe, O_CLOEXEC) != 0) || ::pipe2(outPipe, O_CLOEXEC) != 0)
        return;
    // Both arrays are built before the fork: allocating memory in the child could hang if another
    // thread held the heap's lock at that moment.
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = mergedEnvironment(env);
    auto argp = pointers(args);
    auto envp = pointers(environment);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // The pipe ends are close-on-exec but their dup2 copies are not, so the new program sees
        // the pipes only as its standard descriptors.
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(pipeStdin ? inPipe[0] : devnull, STDIN_FILENO);
        ::dup2(outPipe[1], STDOUT_FILENO);
        const int err = stderrPath.empty()
                            ? devnull
                            : ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err >= 0 ? err : devnull, STDERR_FILENO);
        if (passFd == 3)
            ::fcntl(3, F_SETFD, 0); // dup2 onto itself would leave close-on-exec set
        else if (passFd >= 0)
            ::dup2(passFd, 3);
        ::execvpe(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    // The parent gives up the ends that belong to the child. If it kept the output's write end,
    // reading would never reach end of file.
    if (pipeStdin) {
        ::close(inPipe[0]);
        in_ = inPipe[1];
    }
    ::close(outPipe[1]);
    // Non-blocking reads let lines() return with what is there instead of waiting for the child to
    // write more.
    out_ = outPipe[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
}

// Closing the input first lets a child that reads it finish by itself. SIGTERM follows, and after
// 5 seconds SIGKILL, with a blocking waitpid so that no zombie remains.
Child::~Child() {
    if (in_ >= 0)
        ::close(in_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const bool ended = waitUntil([this] { return !running(); }, std::chrono::seconds(5));
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (out_ >= 0)
        ::close(out_);
}

bool Child::running() {
    if (pid_ <= 0)
        return false;
    int status = 0;
    // WNOHANG gives 0 while the child runs and its PID once it has ended. That call also reaps it,
    // so pid_ becomes -1 and the destructor cannot signal a PID the system has since reused.
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = status;
        pid_ = -1;
        return false;
    }
    return r == 0;
}

void Child::closeInput() {
    if (in_ >= 0)
        ::close(in_);
    in_ = -1;
}

void Child::writeLine(const std::string& line) {
    if (in_ < 0)
        return;
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        // A write may take only part of the text, hence the loop; an error drops the rest
        // silently.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// Returns the whole history, not just new lines. A chunk "ready\nappl" adds "ready" and keeps
// "appl" in partial_ until its newline comes, so an unterminated last line is never listed. A
// later call may grow the vector, which invalidates iterators and references to its elements.
const std::vector<std::string>& Child::lines() {
    char buffer[4096];
    ssize_t n;
    while (out_ >= 0 && (n = ::read(out_, buffer, sizeof buffer)) > 0) {
        partial_.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = partial_.find('\n')) != std::string::npos) {
            lines_.push_back(partial_.substr(0, newline));
            partial_.erase(0, newline + 1);
        }
    }
    return lines_;
}

// The condition is tested at least once, even with a zero bound. The deadline is checked only
// between tests, so a slow condition can run past it.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The exit status is not reported: a program that cannot be started gives an empty string, just
// like one that prints nothing.
std::string capture(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    Child child(argv, env, false);
    std::string out;
    waitUntil([&] { return !child.running(); }, std::chrono::seconds(10));
    for (const std::string& line : child.lines())
        out += line + "\n";
    return out;
}

std::vector<std::string>
registeredNotifierItems(const std::function<std::string(const std::vector<std::string>&)>& run) {
    const std::string out =
        run({"dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
             "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
             "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems"});
    std::vector<std::string> items;
    // Group 1 is the text between the quotes, so a reply line holding ":1.7/Item" in quotes yields
    // :1.7/Item without them.
    static const std::regex quotedText(R"re("([^"]*)")re");
    for (std::sregex_iterator it(out.begin(), out.end(), quotedText), end; it != end; ++it)
        items.push_back((*it)[1]);
    return items;
}

std::string startAnnouncing(std::optional<Child>& child, const std::vector<std::string>& argv,
                            const std::vector<std::string>& env) {
    int announcement[2];
    if (::pipe2(announcement, O_CLOEXEC) != 0)
        return "";
    child.emplace(argv, env, false, announcement[1]);
    ::close(announcement[1]);
    // The parent's copy of the write end is closed by now, so if the program exits silently, poll
    // reports the hang-up and read returns 0. The wait then ends at once, and the missing newline
    // below turns it into an empty result.
    std::string text;
    const bool announced = waitUntil([&] {
        pollfd fd{announcement[0], POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0)
            return false;
        char buffer[256];
        const ssize_t n = ::read(announcement[0], buffer, sizeof buffer);
        if (n <= 0)
            return true; // closed without a line
        text.append(buffer, static_cast<std::size_t>(n));
        return text.find('\n') != std::string::npos;
    });
    ::close(announcement[0]);
    if (!announced || text.find('\n') == std::string::npos)
        return "";
    return text.substr(0, text.find('\n'));
}

// The server picks a free display and writes its number to descriptor 3, so that tests running
// side by side never share one.
std::string startXvfb(std::optional<Child>& server) {
    const std::string number = startAnnouncing(
        server,
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1440x900x24", "-nolisten", "tcp", "-noreset"},
        {});
    // An announced "7" becomes ":7", the form DISPLAY takes.
    return number.empty() ? "" : ":" + number;
}

Display::Display() {
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "xwininfo", "import"}) {
        if (!onPath(tool)) {
            missing = std::string(tool) + " is not installed";
            return;
        }
    }
    name_ = startXvfb(xvfb_);
    if (name_.empty()) {
        missing = "Xvfb did not start";
        return;
    }
    // The bar is 24 pixels high at the top edge; findTrayIcon() relies on that when it accepts
    // only windows with y below 24.
    trayer_.emplace(std::vector<std::string>{"trayer", "--edge", "top", "--align", "right",
                                             "--widthtype", "pixel", "--width", "100",
                                             "--heighttype", "pixel", "--height", "24",
                                             "--transparent", "false", "--SetDockType", "true"},
                    env(), false);
    // A running process is not enough: the tray counts as ready once its window shows up in the
    // tree.
    const bool trayReady = waitUntil([&] {
        return capture({"xwininfo", "-root", "-tree"}, env()).find("(\"panel\" \"trayer\")") !=
               std::string::npos;
    });
    if (!trayReady) {
        // The server may well be running here, but callers take an empty name as failure, so the
        // name is cleared too.
        missing = "trayer did not start";
        name_.clear();
    }
}

// trayer is a client of the X server and is ended before it.
Display::~Display() {
    trayer_.reset();
    xvfb_.reset();
}

std::vector<std::string> Display::env() const {
    return {"DISPLAY=" + name_, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=/tmp"};
}

namespace {
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

// extraEnv reaches only the host. env_ keeps the plain display environment for the X tools, so
// QT_SCALE_FACTOR=2 does not touch them.
DemoHost::DemoHost(const Display& display, const std::vector<std::string>& extraEnv)
    : env_(display.env()), child_({BL_DEMO_HOST, "--library", BL_DEMO_LIBRARY, "-"},
                                  joined(display.env(), extraEnv), true) {}

DemoHost::DemoHost(const std::vector<std::string>& env, const std::string& stderrPath)
    : env_(env),
      child_({BL_DEMO_HOST, "--library", BL_DEMO_LIBRARY, "-"}, env, true, -1, stderrPath) {}

// The result is the raw wait status, to be read with WIFEXITED and WEXITSTATUS; it is empty if the
// host still runs when the wait times out.
std::optional<int> DemoHost::quit() {
    child_.closeInput();
    waitUntil([&] { return !child_.running(); });
    return child_.waitStatus();
}

void DemoHost::apply(const std::string& documentJson) {
    // The count is taken before writing, since the host may answer at once and the wait would then
    // miss the increase. The document must be a single line, because a newline ends it.
    const std::size_t before = count("applied line");
    child_.writeLine(documentJson);
    waitUntil([&] { return count("applied line") > before; });
}

std::size_t DemoHost::count(const std::string& callbackLine) {
    std::size_t n = 0;
    for (const std::string& line : child_.lines())
        n += line == callbackLine;
    return n;
}

// Lines from the host's whole life count, so this returns at once for a line that was seen
// earlier; use count() to detect a repeat.
bool DemoHost::waitForLine(const std::string& line, std::chrono::milliseconds bound) {
    return waitUntil([&] { return count(line) > 0; }, bound);
}

namespace {

struct TreeWindow {
    std::string id;
    XRect rect; // absolute
};

std::vector<TreeWindow> applicationWindows(const std::vector<std::string>& env) {
    // Lines such as:  0x400006 "brimlock-statusbar": ("brimlock-statusbar" ...)  22x22+0+0  +1417+1
    static const std::regex line(
        R"((0x[0-9a-f]+) "brimlock-statusbar": \([^)]*\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))");
    std::vector<TreeWindow> out;
    std::stringstream tree(capture({"xwininfo", "-root", "-tree"}, env));
    std::string text;
    while (std::getline(tree, text)) {
        std::smatch m;
        // The offsets relative to the parent window are matched but not captured. The sample line
        // above gives x 1417, y 1, width 22 and height 22.
        if (std::regex_search(text, m, line))
            out.push_back(
                {m[1], {std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[2]), std::stoi(m[3])}});
    }
    return out;
}

// The window tree also lists windows that are not mapped, so a hidden panel is told from an open
// one only by its map state.
bool viewable(const std::string& id, const std::vector<std::string>& env) {
    return capture({"xwininfo", "-id", id}, env).find("IsViewable") != std::string::npos;
}

} // namespace

std::optional<XRect> findTrayIcon(const std::vector<std::string>& env) {
    // The width range keeps the 420-pixel panel out. viewable() stands last because it starts a
    // process for each window it checks.
    for (const TreeWindow& w : applicationWindows(env))
        // At scale 2 Qt asks the tray for twice the width (44 × 22).
        if (w.rect.width >= 16 && w.rect.width <= 48 && w.rect.y < 24 && viewable(w.id, env))
            return w.rect;
    return std::nullopt;
}

void clickAt(const std::vector<std::string>& env, int x, int y) {
    capture({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}, env);
}

std::optional<XRect> DemoHost::trayIcon() {
    return findTrayIcon(env_);
}

// The width must match exactly in pixels, so a host at scale 2 needs 840 here.
std::optional<XRect> DemoHost::visiblePanel(int width) {
    for (const TreeWindow& w : applicationWindows(env_))
        if (w.rect.width == width && viewable(w.id, env_))
            return w.rect;
    return std::nullopt;
}

void DemoHost::move(int x, int y) {
    capture({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, env_);
}

void DemoHost::key(const std::string& name) {
    capture({"xdotool", "key", name}, env_);
}

void DemoHost::wheel(int x, int y, bool down) {
    capture(
        {"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", down ? "5" : "4"},
        env_);
}

void DemoHost::click(int x, int y) {
    clickAt(env_, x, y);
}

bool DemoHost::screenshot(const std::string& path) {
    capture({"import", "-window", "root", path}, env_);
    return exists(path);
}

std::string sampleDocument(const std::string& name) {
    std::ifstream in(std::string(BL_SAMPLES_DIR) + "/" + name + ".json");
    // dump() without an indent writes no line breaks, as apply() needs. A file that is absent or
    // not valid JSON makes parse() throw.
    return nlohmann::json::parse(in).dump();
}

} // namespace desktop
