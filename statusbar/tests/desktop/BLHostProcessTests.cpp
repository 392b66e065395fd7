// The library in real host processes: create where no display can be reached, and every way a
// host may end while an XEmbed tray (Xvfb and trayer) holds the item. Each case is a child
// process; its exit status and standard error are the verdict.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "BLDesktopSession.h"
#include "BLDisplaySuite.h"
#include "BLSwaySession.h"

using desktop::Child;
using desktop::waitUntil;

namespace {

// A private runtime directory (mode 0700, as Qt wants it), removed afterwards.
class RuntimeDir : public desktop::ScratchDirectory {
public:
    RuntimeDir() : ScratchDirectory("bl-runtime") {}
    // A socket file with nobody listening: what a compositor that died leaves behind.
    void leaveDeadSocket(const std::string& name) const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string file = path() + "/" + name;
        std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
        (void)::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(fd);
    }
};

struct Ended {
    int status = -1; // exit status, or -1 when the process did not exit by itself
    std::string output;
    std::string errors;
};

// env with NAME=value in place of any earlier NAME.
std::vector<std::string> with(std::vector<std::string> env, const std::string& assignment) {
    const std::string name = assignment.substr(0, assignment.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(assignment);
    return env;
}

Ended waitForEnd(Child& child, const std::string& errorsPath) {
    waitUntil([&] { return !child.running(); }, std::chrono::seconds(20));
    Ended out;
    if (auto s = child.waitStatus(); s && WIFEXITED(*s))
        out.status = WEXITSTATUS(*s);
    for (const std::string& line : child.lines())
        out.output += line + "\n";
    out.errors = desktop::readFile(errorsPath);
    return out;
}

// No X server listens on this display.
std::string unreachableDisplay() {
    for (int n = 990; n > 900; --n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return ":" + std::to_string(n);
    return ":999";
}

TEST(BLHostProcess, CreateWithoutAReachableDisplayReturnsNullAndTheHostLivesOn) {
    RuntimeDir runtime;
    ASSERT_FALSE(runtime.path().empty());
    runtime.leaveDeadSocket("wayland-stale");
    const std::string noX = unreachableDisplay();
    struct Case {
        const char* what;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"stale WAYLAND_DISPLAY, its socket left behind",
         {"WAYLAND_DISPLAY=wayland-stale", "DISPLAY=", "QT_QPA_PLATFORM="}},
        {"WAYLAND_DISPLAY naming no socket",
         {"WAYLAND_DISPLAY=wayland-gone", "DISPLAY=", "QT_QPA_PLATFORM="}},
        {"QT_QPA_PLATFORM=wayland and no compositor",
         {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=", "DISPLAY="}},
        {"unreachable DISPLAY", {"DISPLAY=" + noX, "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}},
        {"QT_QPA_PLATFORM=xcb and an unreachable DISPLAY",
         {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + noX, "WAYLAND_DISPLAY=wayland-stale"}},
        {"a forced platform Qt does not have",
         {"QT_QPA_PLATFORM=no-such-platform", "DISPLAY=", "WAYLAND_DISPLAY="}},
        {"a forced framebuffer platform", {"QT_QPA_PLATFORM=linuxfb", "DISPLAY="}},
        {"a list of platforms none of which starts",
         {"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=" + noX, "WAYLAND_DISPLAY=wayland-gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> env = with(c.env, "XDG_RUNTIME_DIR=" + runtime.path());
        const std::string errors = runtime.path() + "/errors";
        Child host({BL_EXIT_HOST, "no-display"}, env, false, -1, errors);
        const Ended ended = waitForEnd(host, errors);
        EXPECT_EQ(ended.status, 0) << "the host was killed or got a handle";
        EXPECT_EQ(ended.output, "no handle\n");
        EXPECT_EQ(ended.errors, "");
    }
}

class BLHostExitX11 : public desktop::DisplaySuite {};

// With the item docked in the tray: return from main and exit() with updates queued and no
// dispose, return after dispose, and exit() from inside a callback on the UI thread.
TEST_F(BLHostExitX11, HostsExitCleanlyWithTheIconInTheTray) {
    RuntimeDir runtime;
    // The XEmbed tray, not a session's watcher.
    const std::vector<std::string> env = with(
        with(display->env(), "XDG_RUNTIME_DIR=" + runtime.path()), "DBUS_SESSION_BUS_ADDRESS=");
    for (const char* mode : {"return-queued", "exit-queued", "disposed", "in-callback"}) {
        SCOPED_TRACE(mode);
        const std::string errors = runtime.path() + "/" + mode + ".err";
        Child host({BL_EXIT_HOST, mode}, env, true, -1, errors);
        ASSERT_TRUE(waitUntil([&] {
            const auto& lines = host.lines();
            return std::find(lines.begin(), lines.end(), "ready") != lines.end();
        })) << desktop::readFile(errors);
        std::optional<desktop::XRect> icon;
        ASSERT_TRUE(waitUntil([&] { return (icon = desktop::findTrayIcon(env)).has_value(); }))
            << "the icon never reached the tray";
        if (std::string(mode) == "in-callback")
            desktop::clickAt(env, icon->x + icon->width / 2, icon->y + icon->height / 2);
        else
            host.writeLine("go");
        const Ended ended = waitForEnd(host, errors);
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(ended.errors, "");
        // The next host finds the tray without this one's icon.
        waitUntil([&] { return !desktop::findTrayIcon(env).has_value(); });
    }
}

} // namespace
