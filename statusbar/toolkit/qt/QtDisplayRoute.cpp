/*
 * Goes through the platform names in QT_QPA_PLATFORM, or a default pair, and returns the first
 * that needs no display or whose display answers a trial connection. X comes first: a wayland
 * candidate turns into xcb whenever an X server answers.
 */
#include "QtDisplayRoute.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/xcb.h>

namespace tk::qt {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool xServerAnswers() {
    if (environment("DISPLAY").empty())
        return false;
    // A failed xcb_connect still returns an object, marked with an error, that has to be
    // disconnected to free it.
    xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
    const bool ok = probe && xcb_connection_has_error(probe) == 0;
    if (probe)
        xcb_disconnect(probe);
    return ok;
}

// The compositor's socket as libwayland finds it: WAYLAND_DISPLAY (default "wayland-0"), an
// absolute path or a name in XDG_RUNTIME_DIR. A stale name has no listener behind it.
bool compositorAnswers() {
    std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    std::string path = name;
    if (name.front() != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its closing zero, so one that exactly fills sun_path is refused too.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::vector<std::string> candidates() {
    const std::string forced = environment("QT_QPA_PLATFORM");
    if (forced.empty())
        return {"xcb", "wayland"};
    std::vector<std::string> out;
    std::size_t start = 0;
    // Empty pieces are skipped, so "xcb;;wayland" gives two names and a lone ";" gives none.
    while (start <= forced.size()) {
        const std::size_t end = std::min(forced.find(';', start), forced.size());
        if (end > start)
            out.push_back(forced.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

} // namespace

std::optional<std::string> chooseOwnPlatform() {
    // Holds the X probe's result, so the server is tried at most once, and only when a candidate
    // needs it.
    std::optional<bool> x;
    auto xAnswers = [&x] {
        if (!x)
            x = xServerAnswers();
        return *x;
    };
    for (const std::string& candidate : candidates()) {
        // Plugin arguments are left out of the comparison but kept in the result:
        // "vnc:size=800x600" matches as vnc and is returned whole.
        const std::string name = candidate.substr(0, candidate.find(':'));
        if (name == "xcb" && xAnswers())
            return candidate;
        // The prefix test also takes in variants such as "wayland-egl".
        if (name.rfind("wayland", 0) == 0) {
            if (xAnswers())
                return std::string("xcb");
            if (compositorAnswers())
                return candidate;
        }
        // Platforms that need no display. Others (framebuffers, EGL devices, names Qt does
        // not know) cannot be tried without risking Qt's abort: they count as unreachable.
        if (name == "offscreen" || name == "minimal" || name == "vnc")
            return candidate;
    }
    return std::nullopt;
}

bool servedThroughXWayland() {
    return QGuiApplication::platformName() == "xcb" && !environment("WAYLAND_DISPLAY").empty();
}

} // namespace tk::qt
