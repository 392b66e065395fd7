// Sees every mouse-button press on the X display, in whatever application it lands, without
// grabbing the pointer or swallowing the click: XInput 2 raw button events selected on the root
// window, read over an X connection of its own on the UI thread. Other applications' clicks
// never reach us as ordinary events, and polling the pointer's button state misses presses
// shorter than the polling interval.
#pragma once

#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;
struct xcb_connection_t;

namespace tk::qt {

class RawButtonWatcher {
public:
    // Called on the UI thread with the X button number (1 left, 2 middle, 3 right, 8 and up
    // other buttons; 4 to 7 are wheel steps).
    using Handler = std::function<void(int button)>;

    // Null when there is no X display or it lacks XInput 2.
    static std::unique_ptr<RawButtonWatcher> create(QObject* context, Handler handler);
    ~RawButtonWatcher();
    RawButtonWatcher(const RawButtonWatcher&) = delete;
    RawButtonWatcher& operator=(const RawButtonWatcher&) = delete;

    // Selects the raw presses while on; off, the server stops sending them.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }

private:
    RawButtonWatcher(xcb_connection_t* connection, std::uint8_t opcode, Handler handler);
    void select(bool on);
    void drain();

    xcb_connection_t* connection_;
    std::uint8_t opcode_;
    Handler handler_;
    QSocketNotifier* notifier_ = nullptr;
    bool enabled_ = false;
};

} // namespace tk::qt
