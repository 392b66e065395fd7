// Sees every mouse-button press on the X display, in whatever application it lands, without
// grabbing the pointer or swallowing the click, and likewise every press of the Escape key:
// XInput 2 raw events selected on the root window, read over an X connection of its own on the
// UI thread. Other applications' clicks and keys never reach us as ordinary events, and polling
// the pointer's button state misses presses shorter than the polling interval. Through
// XWayland only what happens over X11 windows reaches the X server.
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
    using EscapeHandler = std::function<void()>;

    // Null when there is no X display or it lacks XInput 2.
    static std::unique_ptr<RawButtonWatcher> create(QObject* context, Handler handler,
                                                    EscapeHandler escape);
    ~RawButtonWatcher();
    RawButtonWatcher(const RawButtonWatcher&) = delete;
    RawButtonWatcher& operator=(const RawButtonWatcher&) = delete;

    // Selects the raw button and Escape presses while on; off, the server stops sending them.
    void setEnabled(bool buttons, bool escape);

private:
    RawButtonWatcher(xcb_connection_t* connection, std::uint8_t opcode, Handler handler,
                     EscapeHandler escape);
    void select();
    void drain();

    xcb_connection_t* connection_;
    std::uint8_t opcode_;
    Handler handler_;
    EscapeHandler escape_;
    std::uint32_t escapeKeycode_ = 0; // 0: the keyboard has no Escape
    QSocketNotifier* notifier_ = nullptr;
    bool buttons_ = false;
    bool keys_ = false;
};

} // namespace tk::qt
