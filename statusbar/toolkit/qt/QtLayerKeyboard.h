// Keys for a panel on a Wayland session served through XWayland. The compositor never gives an
// unmanaged X11 window the keyboard, so the panel cannot see Escape there. While a panel shows,
// a Wayland connection of the library's own maps a one-pixel transparent layer-shell surface
// that takes the keyboard (and no pointer input, so clicks fall through it); its keys go to the
// panel. Destroying it gives the keyboard back to where it was. Compositors without a layer
// shell (GNOME) get nothing: the panel keeps its other ways to close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "../Event.h"

class QObject;
class QSocketNotifier;

namespace tk::qt {

class LayerKeyboard {
public:
    // Called on the UI thread, from the event loop, for every key pressed while the surface has
    // the keyboard.
    using Handler = std::function<void(const KeyEvent&)>;

    // None where the session does not need one (not XWayland inside a Wayland session) or the
    // compositor cannot give one (no connection, no layer shell). The surface is mapped when
    // this returns. context: the QObject whose thread pumps the connection.
    static std::unique_ptr<LayerKeyboard> createIfNeeded(QObject* context, Handler handler);
    ~LayerKeyboard();
    LayerKeyboard(const LayerKeyboard&) = delete;
    LayerKeyboard& operator=(const LayerKeyboard&) = delete;

    // The toolkit key of an evdev key code, as Wayland keyboards report them.
    static Key keyForEvdevCode(std::uint32_t code);

    struct Connection;

private:
    explicit LayerKeyboard(std::unique_ptr<Connection> connection);
    void drain();

    std::unique_ptr<Connection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QObject* context_ = nullptr;
    Handler handler_;
};

} // namespace tk::qt
