/*
 * Starts a headless sway under its own D-Bus session and drives programs inside it through files.
 * The SwaySession constructor checks the tools, picks the user, writes the configuration and
 * starts sway, then polls session.env for the bus address, the sway socket and the X display that
 * later commands need. Those commands go through run(), which adds the user switch and that
 * environment. A SessionProgram is launched by a generated shell script and watched through files
 * in the session's work directory, so the session must outlive it. When startup fails, `missing`
 * holds the reason.
 */
#include "BLSwaySession.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

namespace desktop {

namespace {

constexpr const char* kTestUser = "brimlock-desktop";

// The unprivileged user the session runs as when the tests run as root: made once (parallel
// test processes may race to make it; whoever loses finds it made).
const passwd* testUser() {
    // getpwnam returns a pointer into static storage that a later lookup may overwrite, so the
    // caller copies the uid and gid at once.
    if (const passwd* pw = ::getpwnam(kTestUser))
        return pw;
    capture({"useradd", "--system", "--user-group", "--no-create-home", "--home-dir",
             "/nonexistent", "--shell", "/usr/sbin/nologin", kTestUser},
            {});
    const passwd* pw = nullptr;
    waitUntil([&] { return (pw = ::getpwnam(kTestUser)) != nullptr; }, std::chrono::seconds(5));
    return pw;
}

// Wraps s in single quotes for sh. A quote inside closes the string, adds an escaped quote and
// reopens it: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Looks up NAME in the output of env. The match is anchored at the start of the line, so DISPLAY
// does not pick up WAYLAND_DISPLAY=wayland-1. An absent name and an empty value both give "".
std::string valueOf(const std::string& environment, const std::string& name) {
    std::stringstream lines(environment);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(name + "=", 0) == 0)
            return line.substr(name.size() + 1);
    return "";
}

// Sends one line to an input device program and waits for its "done".
void sendInput(SessionProgram& device, const std::string& line) {
    auto done = [&] {
        std::size_t n = 0;
        for (const std::string& l : device.lines())
            n += l == "done";
        return n;
    };
    // lines() returns the whole output since the program started, so earlier answers are still in
    // it. The count is taken before writing: after two commands it is 2, and the wait ends at 3.
    // Looking for just any "done" would return at once from the second command on.
    const std::size_t before = done();
    device.writeLine(line);
    waitUntil([&] { return done() > before; });
}

} // namespace

// A file that does not exist yet reads as "", which the polling callers treat as "not written
// yet".
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

SwaySession::SwaySession(SwayBarKind bar, bool xwayland) : xwayland_(xwayland) {
    for (const char* tool : {"sway", "swaybar", "swaymsg", "grim", "Xwayland", "dbus-run-session",
                             "dbus-send", bar == SwayBarKind::Waybar ? "waybar" : "swaybar"}) {
        if (!onPath(tool)) {
            missing = std::string(tool) + " is not installed";
            return;
        }
    }
    if (::geteuid() == 0) {
        if (!onPath("setpriv")) {
            missing = "setpriv is not installed";
            return;
        }
        const passwd* user = testUser();
        if (!user) {
            missing = "no unprivileged user for sway";
            return;
        }
        uid_ = user->pw_uid;
        gid_ = user->pw_gid;
        switchUser_ = true;
    } else {
        uid_ = ::geteuid();
        gid_ = ::getegid();
    }
    // Covers a scratch directory that could not be made; every path below is built on it.
    if (workDir().empty()) {
        missing = "no temporary directory";
        return;
    }
    runtime_ = workDir() + "/run";
    ::mkdir(runtime_.c_str(), 0700);
    // Must happen before sway starts: as the unprivileged user it writes session.env into the work
    // directory and puts its sockets in the runtime directory.
    handOver(workDir());
    handOver(runtime_);
    writeConfig(bar);

    // dbus-run-session wraps sway, so the bus ends when sway does. The user switch goes around
    // both, so the bus belongs to the same user as its clients.
    std::vector<std::string> argv = {"dbus-run-session", "--", "sway", "-c", workDir() + "/config"};
    sway_.emplace(asUser(argv),
                  std::vector<std::string>{
                      "XDG_RUNTIME_DIR=" + runtime_, "HOME=" + workDir(), "WLR_BACKENDS=headless",
                      "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                      "WAYLAND_DISPLAY=", "DISPLAY=", "SWAYSOCK=" + runtime_ + "/sway.sock",
                      "DBUS_SESSION_BUS_ADDRESS=", "QT_QPA_PLATFORM=", "XDG_SESSION_TYPE=wayland"},
                  false);
    // The configuration's first command writes the session's environment.
    std::string environment;
    // Both values are required because the file can be seen while still empty or absent. DISPLAY
    // is left out of the condition, since it may rightly be missing when XWayland is off.
    const bool started = waitUntil(
        [&] {
            environment = readFile(workDir() + "/session.env");
            return !valueOf(environment, "SWAYSOCK").empty() &&
                   !valueOf(environment, "DBUS_SESSION_BUS_ADDRESS").empty();
        },
        std::chrono::seconds(20));
    if (!started) {
        missing = "sway did not start";
        return;
    }
    bus_ = valueOf(environment, "DBUS_SESSION_BUS_ADDRESS");
    display_ = valueOf(environment, "DISPLAY");
    swaysock_ = valueOf(environment, "SWAYSOCK");
    if (xwayland_ && display_.empty()) {
        missing = "sway started without XWayland";
        return;
    }
    // A bar is up once it has pushed the workspace down. With SwayBarKind::None there is nothing
    // to wait for.
    if (bar != SwayBarKind::None &&
        !waitUntil([&] { return barHeight() > 0; }, std::chrono::seconds(20)))
        missing = "the bar did not start";
}

SwaySession::~SwaySession() {
    // The input programs go first, while sway and the work directory still exist: their
    // destructors read PID and status files there and wait for the shell that sway started to
    // write the status.
    pointer_.reset();
    keyboard_.reset();
    if (sway_) {
        swaymsg({"exit"});
        waitUntil([&] { return !sway_->running(); }, std::chrono::seconds(5));
        sway_.reset();
    }
}

// Rewrites the whole file each time, at startup and again from addBar(), so settings other than
// the bar stay the same across a reload.
void SwaySession::writeConfig(SwayBarKind bar) const {
    std::ofstream config(workDir() + "/config");
    // The output sits at 0,0 so that barHeight() can read the workspace's y as a height, and its
    // size must match the one click() gives the virtual pointer. sway runs `exec` at startup but
    // not on reload, so session.env is written once.
    config << "output HEADLESS-1 resolution 1440x900 position 0 0\n"
           << (xwayland_ ? "xwayland enable\n" : "xwayland disable\n")
           << "default_border none\n"
              "exec env > "
           << workDir() << "/session.env\n";
    if (bar == SwayBarKind::Swaybar)
        config << "bar {\n    position top\n    tray_output *\n    tray_padding 2\n}\n";
    if (bar == SwayBarKind::Waybar) {
        // waybar as the bar sway runs, with only its tray, at the right.
        config << "bar {\n    swaybar_command waybar\n}\n";
        // HOME is the work directory for the session, so this is where waybar looks for its
        // configuration.
        std::filesystem::create_directories(workDir() + "/.config/waybar");
        std::ofstream(workDir() + "/.config/waybar/config")
            << R"({"layer": "top", "position": "top", "height": 26, "modules-right": ["tray"],)"
            << R"( "tray": {"spacing": 4}})"
            << "\n";
        // handOver changes one path and does not descend, so each level is handed over by itself.
        handOver(workDir() + "/.config");
        handOver(workDir() + "/.config/waybar");
        handOver(workDir() + "/.config/waybar/config");
    }
    // Closing flushes the text to disk before sway is started or told to reload.
    config.close();
    handOver(workDir() + "/config");
}

// Adds swaybar whatever kind the session was started with. It does not wait for the bar to appear;
// poll barHeight() for that.
void SwaySession::addBar() {
    writeConfig(SwayBarKind::Swaybar);
    reload();
}

void SwaySession::reload() const {
    swaymsg({"reload"});
}

// Prefixes setpriv when the tests run as root, also dropping root's supplementary groups;
// otherwise the command is returned unchanged.
std::vector<std::string> SwaySession::asUser(const std::vector<std::string>& argv) const {
    if (!switchUser_)
        return argv;
    std::vector<std::string> out = {"setpriv", "--reuid=" + std::to_string(uid_),
                                    "--regid=" + std::to_string(gid_), "--clear-groups"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

// WAYLAND_DISPLAY is fixed here, not read from session.env: the runtime directory is new and
// private, so sway gets the first name it tries.
std::vector<std::string> SwaySession::sessionEnv() const {
    return {
        "XDG_RUNTIME_DIR=" + runtime_, "HOME=" + workDir(),   "DBUS_SESSION_BUS_ADDRESS=" + bus_,
        "SWAYSOCK=" + swaysock_,       "DISPLAY=" + display_, "WAYLAND_DISPLAY=wayland-1"};
}

std::string SwaySession::run(const std::vector<std::string>& argv) const {
    return capture(asUser(argv), sessionEnv());
}

std::string SwaySession::swaymsg(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"swaymsg"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

void SwaySession::exec(const std::string& shellCommand) const {
    swaymsg({"exec", shellCommand});
}

// In sway's tree the root's nodes are outputs and theirs are workspaces. The first workspace's y
// is the space taken at the top: a 26 pixel bar gives 26, no bar gives 0. Output that does not
// parse, as when swaymsg fails, also gives 0, so callers can simply poll.
int SwaySession::barHeight() const {
    try {
        const auto tree = nlohmann::json::parse(swaymsg({"-t", "get_tree"}));
        for (const auto& output : tree.value("nodes", nlohmann::json::array())) {
            if (output.value("name", "") != "HEADLESS-1")
                continue;
            for (const auto& workspace : output.value("nodes", nlohmann::json::array()))
                return workspace["rect"].value("y", 0);
        }
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}

bool SwaySession::screenshot(const std::string& path) const {
    // grim runs as the session's user, who may not be able to write to the caller's path. It
    // shoots into the work directory and this process copies the result out.
    const std::string inSession = workDir() + "/shot.png";
    run({"grim", inSession});
    std::error_code error;
    std::filesystem::copy_file(inSession, path, std::filesystem::copy_options::overwrite_existing,
                               error);
    // Removed so that a later grim that fails cannot have this shot copied in its place.
    std::filesystem::remove(inSession, error);
    return std::filesystem::exists(path);
}

std::vector<std::string> SwaySession::registeredItems() const {
    return registeredNotifierItems(
        [this](const std::vector<std::string>& argv) { return run(argv); });
}

pid_t SwaySession::busNameOwner(const std::string& name) const {
    const std::string out =
        run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
             "string:" + name});
    // The reply carries a line such as "uint32 4242", giving 4242. With no owner there is no such
    // number, and the result is 0.
    std::smatch m;
    if (std::regex_search(out, m, std::regex(R"(uint32 (\d+))")))
        return static_cast<pid_t>(std::stol(m[1]));
    return 0;
}

bool SwaySession::activate(const std::string& item, int x, int y) const {
    // Splits at the first slash and keeps it in the path: ":1.42/StatusNotifierItem" becomes
    // destination ":1.42" and object "/StatusNotifierItem". The result true means the call was
    // made, not that the item accepted it.
    const std::size_t slash = item.find('/');
    if (slash == std::string::npos)
        return false;
    run({"dbus-send", "--session", "--print-reply", "--dest=" + item.substr(0, slash),
         item.substr(slash), "org.kde.StatusNotifierItem.Activate", "int32:" + std::to_string(x),
         "int32:" + std::to_string(y)});
    return true;
}

// The pointer program is started by the first click and kept for later ones. Returns once the
// program has answered "done" or the wait runs out.
void SwaySession::click(int x, int y) {
    if (!pointer_) {
        pointer_ = std::make_unique<SessionProgram>(
            *this, "pointer", std::vector<std::string>{BL_VIRTUAL_POINTER, "1440", "900"});
        if (!pointer_->waitForLine("ready"))
            return;
    }
    sendInput(*pointer_, "click " + std::to_string(x) + " " + std::to_string(y));
}

void SwaySession::addKeyboard() {
    if (keyboard_)
        return;
    keyboard_ = std::make_unique<SessionProgram>(*this, "keyboard",
                                                 std::vector<std::string>{BL_VIRTUAL_KEYBOARD});
    keyboard_->waitForLine("ready");
}

void SwaySession::pressKey(unsigned evdevCode, bool shift) {
    addKeyboard();
    sendInput(*keyboard_, (shift ? "shift-key " : "key ") + std::to_string(evdevCode));
}

// Does nothing when the tests run as an ordinary user, who already owns the files.
void SwaySession::handOver(const std::string& path) const {
    if (switchUser_)
        (void)::chown(path.c_str(), uid_, gid_);
}

SessionProgram::SessionProgram(const SwaySession& session, const std::string& name,
                               const std::vector<std::string>& argv, const std::string& environment)
    : base_(session.workDir() + "/" + name) {
    ::mkfifo((base_ + ".in").c_str(), 0600);
    session.handOver(base_ + ".in");
    // Open before the program does, read and write, so that neither side blocks on the other.
    input_ = ::open((base_ + ".in").c_str(), O_RDWR | O_CLOEXEC);
    std::string command;
    for (const std::string& arg : argv)
        command += shellQuoted(arg) + " ";
    // The program itself in the background, so that $! is its PID and wait gives its status.
    // The command goes in a script: sway's own parser would split it at ';' and ','.
    const std::string b = shellQuoted(base_);
    // `environment` goes in unquoted, as NAME=value assignments before the command, so the caller
    // must quote values that need it. The explicit input redirection matters: sh would otherwise
    // give a background command an empty standard input.
    std::ofstream script(base_ + ".sh");
    script << "cd " << shellQuoted(session.workDir()) << "\n"
           << environment << " " << command << "<" << b << ".in >" << b << ".out 2>" << b
           << ".err &\n"
           << "echo $! >" << b << ".pid\n"
           << "wait $!\n"
           << "echo $? >" << b << ".status\n";
    // The script must be complete on disk before sway's shell reads it.
    script.close();
    session.handOver(base_ + ".sh");
    session.exec("sh " + base_ + ".sh");
}

SessionProgram::~SessionProgram() {
    // A program that has ended is not signalled, as its PID may belong to another process by now.
    // The p > 0 test matters too: kill with PID 0 would hit the test's own process group.
    if (!exitStatus()) {
        if (const pid_t p = pid(); p > 0) {
            ::kill(p, SIGTERM);
            if (!waitForExit(std::chrono::seconds(5)))
                ::kill(p, SIGKILL);
        }
    }
    if (input_ >= 0)
        ::close(input_);
}

// This descriptor is also a reader of the FIFO, so writing after the program has ended raises no
// SIGPIPE. After closeInput() the write fails and the line is dropped.
void SessionProgram::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(input_, text.data(), text.size());
}

void SessionProgram::closeInput() {
    if (input_ >= 0)
        ::close(input_);
    // Keeps the destructor from closing the same number again, which might by then be another
    // file.
    input_ = -1;
}

// Reads the file afresh and returns everything since the start, including a last line still
// without its newline.
std::vector<std::string> SessionProgram::lines() const {
    std::vector<std::string> out;
    std::stringstream text(readFile(base_ + ".out"));
    std::string line;
    while (std::getline(text, line))
        out.push_back(line);
    return out;
}

bool SessionProgram::waitForLine(const std::string& line, std::chrono::milliseconds bound) {
    return waitUntil(
        [&] {
            for (const std::string& l : lines())
                if (l == line)
                    return true;
            return false;
        },
        bound);
}

std::string SessionProgram::standardError() const {
    return readFile(base_ + ".err");
}

// 0 until the shell has written the PID, shortly after the launch.
pid_t SessionProgram::pid() const {
    const std::string text = readFile(base_ + ".pid");
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

std::optional<int> SessionProgram::exitStatus() const {
    const std::string text = readFile(base_ + ".status");
    // The newline ends the shell's echo, so its presence shows the number is whole: "14" could be
    // the start of "143\n". A program ended by a signal shows as 128 plus its number, so SIGTERM
    // (15) gives 143.
    if (text.empty() || text.back() != '\n')
        return std::nullopt;
    return std::stoi(text);
}

std::optional<int> SessionProgram::waitForExit(std::chrono::milliseconds bound) {
    std::optional<int> status;
    // The predicate stores each reading in `status`, so the value that ended the wait is the one
    // returned; on a timeout it is still empty.
    waitUntil([&] { return (status = exitStatus()).has_value(); }, bound);
    return status;
}

} // namespace desktop
