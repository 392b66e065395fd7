/*
 * Starts a session bus and an accessibility launcher as child processes, then runs a Python reader
 * on that bus and talks to it in lines of text. The address printed by the bus goes to the
 * launcher and, through env(), to the reader, so the bus object has to be set up first and outlive
 * the reader's queries. Answers and "event" lines arrive mixed in one growing list of output,
 * which the query methods scan.
 */
#include "BLAccessibilitySession.h"

#include <stdlib.h>
#include <unistd.h>

namespace desktop {

namespace {

std::vector<std::string> with(std::vector<std::string> env, const std::vector<std::string>& more) {
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

AccessibilityBus::AccessibilityBus(const Display& display) {
    for (const char* tool : {"dbus-daemon", BL_ATSPI_LAUNCHER, "/usr/bin/python3"}) {
        // access() covers a tool given by its full path, which onPath() would not find because it
        // puts a PATH directory in front.
        if (!onPath(tool) && ::access(tool, X_OK) != 0) {
            missing = std::string(tool) + " is not installed";
            return;
        }
    }
    if (runtime_.path().empty()) {
        missing = "no temporary directory";
        return;
    }
    // With --nofork the daemon stays a direct child that session_ can end, and descriptor 1 is the
    // pipe from which lines() reads the address.
    session_.emplace(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
        display.env(), false);
    if (!waitUntil([&] { return !session_->lines().empty(); })) {
        missing = "the session bus did not start";
        return;
    }
    address_ = session_->lines().front();
    // The launcher starts the accessibility bus and the registry on it, and announces it on the
    // session bus; its runtime directory is its own, so parallel runs never share a socket.
    launcher_.emplace(std::vector<std::string>{BL_ATSPI_LAUNCHER, "--launch-immediately"},
                      with(display.env(), {"DBUS_SESSION_BUS_ADDRESS=" + address_,
                                           "XDG_RUNTIME_DIR=" + runtime_.path()}),
                      false);
}

// The launcher is a client of the session bus, so it ends while that bus still runs.
AccessibilityBus::~AccessibilityBus() {
    launcher_.reset();
    session_.reset();
}

std::vector<std::string> AccessibilityBus::env() const {
    return {"DBUS_SESSION_BUS_ADDRESS=" + address_, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
}

AccessibleReader::AccessibleReader(const Display& display, const AccessibilityBus& bus)
    : child_({"/usr/bin/python3", BL_ATSPI_READER}, with(display.env(), bus.env()), true) {}

bool AccessibleReader::waitReady() {
    return waitUntil([&] {
        for (const std::string& line : child_.lines())
            if (line == "ready")
                return true;
        return false;
    });
}

std::vector<std::string> AccessibleReader::ask(const std::string& command,
                                               const std::string& last) {
    // Earlier output belongs to earlier commands: with 7 lines stored, the answer is sought from
    // index 7.
    const std::size_t from = child_.lines().size();
    child_.writeLine(command);
    std::vector<std::string> answer;
    waitUntil([&] {
        const auto& lines = child_.lines();
        for (std::size_t i = from; i < lines.size(); ++i)
            if (startsWith(lines[i], last) || startsWith(lines[i], "error"))
                return true;
        return false;
    });
    // After a timeout this returns whatever has arrived, possibly nothing; only the last element
    // shows whether the answer is complete.
    const auto& lines = child_.lines();
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (startsWith(lines[i], "event "))
            continue;
        answer.push_back(lines[i]);
        if (startsWith(lines[i], last) || startsWith(lines[i], "error"))
            break;
    }
    return answer;
}

std::vector<std::string> AccessibleReader::tree() {
    std::vector<std::string> nodes;
    for (const std::string& line : ask("tree", "end"))
        if (startsWith(line, "node "))
            nodes.push_back(line.substr(5));
    return nodes;
}

std::string AccessibleReader::focused() {
    const std::vector<std::string> answer = ask("focused", "focused ");
    // An error line or an empty answer counts as no focus. The prefix is 8 characters long, so
    // "focused button|Quit" gives "button|Quit".
    if (answer.empty() || !startsWith(answer.back(), "focused "))
        return "none";
    return answer.back().substr(8);
}

bool AccessibleReader::press(const std::string& role, const std::string& name) {
    const std::vector<std::string> answer = ask("press " + role + "|" + name, "pressed");
    return !answer.empty() && answer.back() == "pressed";
}

// Counts whole-line matches since the reader started, so a test for a new event compares the
// counts before and after.
std::size_t AccessibleReader::events(const std::string& event) {
    std::size_t n = 0;
    for (const std::string& line : child_.lines())
        n += line == "event " + event;
    return n;
}

} // namespace desktop
