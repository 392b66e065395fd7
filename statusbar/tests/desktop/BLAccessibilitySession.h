// A private session bus with an accessibility bus on it (at-spi-bus-launcher, which starts the
// AT-SPI registry), and a reader of the accessible tree that works as a screen reader does
// (bl_atspi_reader.py over pyatspi). Every wait polls with a bound.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "BLDesktopSession.h"

namespace desktop {

class AccessibilityBus {
public:
    explicit AccessibilityBus(const Display& display);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // What a host and the reader need to reach the bus, with Qt's accessibility bridge on.
    std::vector<std::string> env() const;
    std::string missing; // why the buses could not be started

private:
    ScratchDirectory runtime_{"bl-a11y"}; // the launcher's own runtime directory
    std::optional<Child> session_;
    std::optional<Child> launcher_;
    std::string address_;
};

class AccessibleReader {
public:
    AccessibleReader(const Display& display, const AccessibilityBus& bus);
    bool waitReady();

    // The panel window's tree, one "DEPTH|ROLE|NAME|VALUE|STATES" line per node; empty when the
    // window is not there.
    std::vector<std::string> tree();
    // "ROLE|NAME" of the focused node, or "none".
    std::string focused();
    // Does the first action of the first node of that role and name; false when there is none.
    bool press(const std::string& role, const std::string& name);
    // How many "TYPE|ROLE|NAME" events have arrived so far.
    std::size_t events(const std::string& event);

private:
    // Sends a command and returns its answer: the lines after it, events left out, up to and
    // including the first that starts with `last` (or reports an error).
    std::vector<std::string> ask(const std::string& command, const std::string& last);

    Child child_;
};

} // namespace desktop
