/*
 * Opens a second Wayland connection beside Qt's, maps an invisible surface that takes the
 * keyboard, and turns its key events into toolkit events. createIfNeeded binds the globals, has
 * mapSurface do the layer-shell handshake, and then lets a socket notifier call drain whenever the
 * compositor sends something. The listener callbacks get the shared Connection as their data
 * pointer and mostly just record state there; the handler is never called from inside a Wayland
 * dispatch. drain collects the recorded keys and posts them to the context object.
 */
#include "QtLayerKeyboard.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>
#include <wayland-client.h>

#include "QtDisplayRoute.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace tk::qt {

namespace {

// Wayland keyboards report Linux evdev key codes.
constexpr std::uint32_t kEvdevEscape = 1;
constexpr std::uint32_t kEvdevTab = 15;
constexpr std::uint32_t kEvdevReturn = 28;
constexpr std::uint32_t kEvdevLeftShift = 42;
constexpr std::uint32_t kEvdevRightShift = 54;
constexpr std::uint32_t kEvdevSpace = 57;
constexpr std::uint32_t kEvdevKeypadEnter = 96;
constexpr std::uint32_t kEvdevUp = 103;
constexpr std::uint32_t kEvdevLeft = 105;
constexpr std::uint32_t kEvdevRight = 106;
constexpr std::uint32_t kEvdevDown = 108;

constexpr std::uint32_t kExclusiveKeyboard = 1;

bool isShift(std::uint32_t code) {
    return code == kEvdevLeftShift || code == kEvdevRightShift;
}

} // namespace

// Every object of the connection, destroyed in reverse order of making.
struct LayerKeyboard::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    // The version the seat was bound at, which the keyboard made from it inherits; the destructor
    // picks the release call by it.
    std::uint32_t seatVersion = 0;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layerSurface = nullptr;
    wl_buffer* buffer = nullptr;

    // Empty until the first configure event; mapSurface may not attach a buffer before then.
    std::optional<std::uint32_t> configureSerial;
    bool closed = false;
    // A count and not a flag: with both Shift keys down it is 2, and letting go of one leaves 1,
    // so Shift still holds.
    int shiftsDown = 0;
    // Keys pressed during the last dispatch, delivered after it.
    std::vector<KeyEvent> keys;

    // Each member is tested because createIfNeeded may give up at any stage and leave the later
    // ones null. The layer surface has to go before the wl_surface it gives a role to.
    ~Connection() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (layerSurface)
            zwlr_layer_surface_v1_destroy(layerSurface);
        if (surface)
            wl_surface_destroy(surface);
        if (keyboard) {
            // The release request exists only from its since-version on; on an older seat only the
            // client's side of the keyboard can be destroyed.
            if (seatVersion >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
                wl_keyboard_release(keyboard);
            else
                wl_keyboard_destroy(keyboard);
        }
        if (layerShell)
            zwlr_layer_shell_v1_destroy(layerShell);
        if (seat)
            wl_seat_destroy(seat);
        if (shm)
            wl_shm_destroy(shm);
        if (compositor)
            wl_compositor_destroy(compositor);
        if (registry)
            wl_registry_destroy(registry);
        // The destroy requests above are merely buffered, so they are flushed before the
        // connection closes. Disconnecting comes last because every proxy belongs to the display.
        if (display) {
            (void)wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }
};

namespace {

using Connection = LayerKeyboard::Connection;

// Runs once for each global the compositor announces, during the first roundtrip of
// createIfNeeded. The null tests keep the first global of each kind, so a second seat is ignored.
// What was not announced stays null, and createIfNeeded checks for that.
void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto* c = static_cast<Connection*>(data);
    // Compares the text: the name arrives in the message, so its pointer never equals the
    // interface's own.
    const std::string_view which = interface;
    if (which == wl_compositor_interface.name && !c->compositor)
        c->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (which == wl_shm_interface.name && !c->shm)
        c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (which == wl_seat_interface.name && !c->seat) {
        // Binding above the announced version is a protocol error. The cap of 5 keeps later
        // keyboard events away, for which keyboardListener has no slot; a compositor offering 9 is
        // bound at 5, one offering 3 at 3.
        c->seatVersion = std::min<std::uint32_t>(version, 5);
        c->seat = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, c->seatVersion));
    } else if (which == zwlr_layer_shell_v1_interface.name && !c->layerShell)
        c->layerShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
}

// Does nothing but must exist: libwayland aborts the process when an event arrives for a null
// listener slot. The other empty callbacks are here for the same reason.
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

// The descriptor belongs to the receiver, so every keymap event would leak one if it were not
// closed.
void onKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
    // Key codes are all that is read: the keymap is not needed.
    ::close(fd);
}

// The array lists the keys already held when focus arrives. Only Shift is taken from it, so that
// Shift pressed before the panel opened still counts for a following Tab; other held keys are not
// reported as presses.
void onEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array* keys) {
    auto* c = static_cast<Connection*>(data);
    c->shiftsDown = 0;
    const auto* code = static_cast<const std::uint32_t*>(keys->data);
    // The array's size is in bytes: 8 bytes hold two 4-byte codes.
    for (std::size_t i = 0; i < keys->size / sizeof *code; ++i)
        c->shiftsDown += isShift(code[i]);
}

// Releases that happen after focus is gone are not reported here, so a count left standing would
// make Shift look stuck.
void onLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
    static_cast<Connection*>(data)->shiftsDown = 0;
}

void onKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t code,
           std::uint32_t state) {
    auto* c = static_cast<Connection*>(data);
    const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    // Shift only changes the count and is never delivered as a key of its own.
    if (isShift(code)) {
        // A release without a counted press would give -1 and hide the next real press, so the
        // count stops at 0.
        c->shiftsDown = std::max(0, c->shiftsDown + (pressed ? 1 : -1));
        return;
    }
    // Only presses are queued, each with the Shift state at that moment: Shift down, Tab, Shift
    // up, Tab in one dispatch gives Tab with Shift and then Tab without.
    if (pressed)
        c->keys.push_back({LayerKeyboard::keyForEvdevCode(code), c->shiftsDown > 0});
}

void onModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}

void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener keyboardListener = {onKeymap, onEnter,     onLeave,
                                               onKey,    onModifiers, onRepeatInfo};

// The event repeats when the seat's devices change, so an existing keyboard is kept and no second
// one is requested.
void onCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto* c = static_cast<Connection*>(data);
    if (!(capabilities & WL_SEAT_CAPABILITY_KEYBOARD) || c->keyboard)
        return;
    c->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(c->keyboard, &keyboardListener, c);
}

void onSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener seatListener = {onCapabilities, onSeatName};

// Just keeps the serial, which mapSurface acknowledges after its roundtrip. The suggested size is
// ignored, as the surface is always one pixel.
void onConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t,
                 std::uint32_t) {
    static_cast<Connection*>(data)->configureSerial = serial;
}

void onClosed(void* data, zwlr_layer_surface_v1*) {
    static_cast<Connection*>(data)->closed = true;
}

const zwlr_layer_surface_v1_listener layerSurfaceListener = {onConfigure, onClosed};

// One transparent ARGB pixel; null when shared memory cannot be had.
wl_buffer* transparentPixel(wl_shm* shm) {
    const int fd = ::memfd_create("brimlock-panel-keys", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    wl_buffer* buffer = nullptr;
    if (::ftruncate(fd, 4) == 0) {
        // The pool's pages start zeroed: a transparent pixel. The request carries a duplicate
        // of the descriptor, so ours is closed at once.
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, 4);
        // Offset 0, 1 × 1 pixel, stride 4: one pixel of four bytes, exactly the size of the file.
        buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
        // The buffer keeps the pool's memory alive, so the pool can go at once.
        wl_shm_pool_destroy(pool);
    }
    ::close(fd);
    return buffer;
}

// Maps the surface on the overlay layer with the keyboard its own, clicks passing through;
// false when the compositor refuses or goes away.
bool mapSurface(Connection& c) {
    c.surface = wl_compositor_create_surface(c.compositor);
    // A new region is empty, which is what lets the pointer through. The surface takes a copy, so
    // the region can be destroyed right after.
    wl_region* nothing = wl_compositor_create_region(c.compositor);
    wl_surface_set_input_region(c.surface, nothing);
    wl_region_destroy(nothing);
    // The null output leaves the choice of screen to the compositor.
    c.layerSurface = zwlr_layer_shell_v1_get_layer_surface(
        c.layerShell, c.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "brimlock-panel");
    zwlr_layer_surface_v1_add_listener(c.layerSurface, &layerSurfaceListener, &c);
    zwlr_layer_surface_v1_set_size(c.layerSurface, 1, 1);
    zwlr_layer_surface_v1_set_anchor(c.layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_keyboard_interactivity(c.layerSurface, kExclusiveKeyboard);
    // The first commit must carry no buffer: it asks for the configure event, and attaching a
    // buffer before acknowledging that event is a protocol error that ends the connection.
    wl_surface_commit(c.surface);
    if (wl_display_roundtrip(c.display) < 0 || c.closed || !c.configureSerial)
        return false;
    zwlr_layer_surface_v1_ack_configure(c.layerSurface, *c.configureSerial);
    c.buffer = transparentPixel(c.shm);
    if (!c.buffer)
        return false;
    wl_surface_attach(c.surface, c.buffer, 0, 0);
    wl_surface_commit(c.surface);
    // Once the compositor has seen the buffer, the surface is mapped and has the keyboard.
    return wl_display_roundtrip(c.display) >= 0 && !c.closed;
}

} // namespace

Key LayerKeyboard::keyForEvdevCode(std::uint32_t code) {
    switch (code) {
    case kEvdevEscape:
        return Key::Escape;
    case kEvdevTab:
        return Key::Tab;
    case kEvdevReturn:
    case kEvdevKeypadEnter:
        return Key::Return;
    case kEvdevSpace:
        return Key::Space;
    case kEvdevUp:
        return Key::Up;
    case kEvdevLeft:
        return Key::Left;
    case kEvdevRight:
        return Key::Right;
    case kEvdevDown:
        return Key::Down;
    default:
        return Key::Other;
    }
}

// Each early return destroys the Connection, which takes down whatever was made so far. The caller
// gets either a mapped, working keyboard or null.
std::unique_ptr<LayerKeyboard> LayerKeyboard::createIfNeeded(QObject* context, Handler handler) {
    if (!servedThroughXWayland())
        return nullptr;
    auto c = std::make_unique<Connection>();
    // A null name means the display that the environment names.
    c->display = wl_display_connect(nullptr);
    if (!c->display)
        return nullptr;
    c->registry = wl_display_get_registry(c->display);
    wl_registry_add_listener(c->registry, &registryListener, c.get());
    // This roundtrip delivers the globals to onGlobal; all four are needed for the steps that
    // follow.
    if (wl_display_roundtrip(c->display) < 0 || !c->compositor || !c->shm || !c->seat ||
        !c->layerShell)
        return nullptr;
    // Added before anything more is dispatched, so the seat's first capabilities event is not
    // lost. It arrives during the roundtrips in mapSurface, where onCapabilities then makes the
    // keyboard.
    wl_seat_add_listener(c->seat, &seatListener, c.get());
    if (!mapSurface(*c))
        return nullptr;
    // Moving the pointer leaves the Connection at its address, so the data pointers given to the
    // listeners stay valid.
    std::unique_ptr<LayerKeyboard> keyboard(new LayerKeyboard(std::move(c)));
    keyboard->context_ = context;
    keyboard->handler_ = std::move(handler);
    keyboard->notifier_ = std::make_unique<QSocketNotifier>(
        wl_display_get_fd(keyboard->connection_->display), QSocketNotifier::Read);
    // The raw pointer in the lambda is good for as long as the notifier exists, and the notifier
    // is owned by the keyboard it points to.
    QObject::connect(keyboard->notifier_.get(), &QSocketNotifier::activated, context,
                     [k = keyboard.get()] { k->drain(); });
    // Events that came with the roundtrips (the keyboard's focus) are already queued.
    keyboard->drain();
    return keyboard;
}

LayerKeyboard::LayerKeyboard(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

// Defined here because Connection is complete only in this file. Members are destroyed in reverse
// order, so the notifier stops watching the descriptor before the connection closes it.
LayerKeyboard::~LayerKeyboard() = default;

void LayerKeyboard::drain() {
    wl_display* display = connection_->display;
    // prepare_read refuses while events are still queued, so those are dispatched first. Once it
    // succeeds, exactly one read or cancel must follow.
    while (wl_display_prepare_read(display) != 0)
        wl_display_dispatch_pending(display);
    // The notifier may wake us for data an earlier read already took: read only what waits.
    pollfd ready{wl_display_get_fd(display), POLLIN, 0};
    // The zero timeout keeps the UI thread from blocking. A hangup also counts as ready, so the
    // read then meets the error that is tested below.
    if (::poll(&ready, 1, 0) > 0)
        (void)wl_display_read_events(display);
    else
        wl_display_cancel_read(display);
    // Reading only queues the events; here the listeners run and fill the keys.
    wl_display_dispatch_pending(display);
    (void)wl_display_flush(display);
    if (wl_display_get_error(display) != 0) {
        // The compositor is gone or refused us: the panel keeps its other ways to close.
        notifier_->setEnabled(false);
        return;
    }
    if (connection_->keys.empty())
        return;
    // Delivered after this call returns: a key that closes the panel destroys this keyboard.
    QMetaObject::invokeMethod(
        context_,
        [handler = handler_, keys = std::exchange(connection_->keys, {})] {
            // The handler and the keys belong to the lambda, so the loop can finish even when one
            // key destroys the keyboard.
            for (const KeyEvent& key : keys)
                handler(key);
        },
        Qt::QueuedConnection);
}

} // namespace tk::qt
