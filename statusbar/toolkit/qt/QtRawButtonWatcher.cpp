/*
 * Opens a private X connection, checks for XInput 2 and turns raw presses into handler calls.
 * create() builds the watcher with nothing selected; setEnabled() records which presses are wanted
 * and has select() send the matching mask to the root window. When the socket becomes readable,
 * the notifier runs drain(), which filters events by that same pair of flags before calling a
 * handler. The XInput requests are laid out by hand and go out through sendRequest().
 */
#include "QtRawButtonWatcher.h"

#include <QSocketNotifier>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace tk::qt {

namespace {

// The few XInput 2 wire structures needed here (the X Input Extension protocol, version 2.2).
constexpr std::uint8_t kXIQueryVersion = 47;
constexpr std::uint8_t kXISelectEvents = 46;
constexpr std::uint16_t kXIAllMasterDevices = 1;
// Event types double as bit positions in the selection mask: 13 is selected with 1 << 13, 15 with
// 1 << 15.
constexpr std::uint16_t kXIRawKeyPress = 13;
constexpr std::uint16_t kXIRawButtonPress = 15;
constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;
constexpr std::uint8_t kGenericEvent = 35;

// Not const, because xcb writes the extension's id into it on first use; the lookup in create()
// and each request must share this one object.
xcb_extension_t inputExtension = {"XInputExtension", 0};

struct QueryVersionRequest {
    std::uint8_t majorOpcode;
    std::uint8_t minorOpcode;
    std::uint16_t length;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
};

struct QueryVersionReply {
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    std::uint8_t pad1[20];
};

struct SelectEventsRequest {
    std::uint8_t majorOpcode;
    std::uint8_t minorOpcode;
    std::uint16_t length;
    std::uint32_t window;
    std::uint16_t maskCount;
    std::uint16_t pad;
    // One event mask.
    std::uint16_t deviceId;
    std::uint16_t maskLength; // in 4-byte units
    std::uint32_t mask;
};
// The struct goes out as raw bytes, so padding would shift the fields the server reads. Its 20
// bytes give a request length of 5 four-byte units.
static_assert(sizeof(SelectEventsRequest) == 20);

// The head of a raw device event (xXIRawEvent).
struct RawEventHead {
    std::uint8_t responseType;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t eventType;
    std::uint16_t deviceId;
    std::uint32_t time;
    std::uint32_t detail;
};

unsigned sendRequest(xcb_connection_t* c, void* request, std::size_t size, std::uint8_t opcode,
                     bool voidReply) {
    // xcb_send_request may use the two entries before the vector it is given, so the payload sits
    // in the third and parts + 2 is passed.
    iovec parts[3];
    parts[2].iov_base = request;
    parts[2].iov_len = size;
    xcb_protocol_request_t protocol = {1, &inputExtension, opcode,
                                       static_cast<std::uint8_t>(voidReply ? 1 : 0)};
    // With flags 0, an error for a request without a reply arrives as an ordinary event, which
    // drain() skips. A checked request hands its error to xcb_wait_for_reply instead.
    return xcb_send_request(c, voidReply ? 0 : XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

// Announces XInput 2.2, which raw events on the root window need; false when unsupported.
bool negotiateVersion(xcb_connection_t* c, std::uint8_t opcode) {
    QueryVersionRequest request{opcode, kXIQueryVersion, sizeof(QueryVersionRequest) / 4, 2, 2};
    const unsigned sequence = sendRequest(c, &request, sizeof request, kXIQueryVersion, false);
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(c, sequence, &error);
    std::free(error);
    if (!reply)
        return false;
    QueryVersionReply version;
    std::memcpy(&version, reply, sizeof version);
    std::free(reply);
    return version.majorVersion >= 2;
}

// The keycode that carries Escape in the server's keyboard mapping; 0 when none does.
std::uint32_t escapeKeycode(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    if (!reply)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    std::uint32_t found = 0;
    // The symbols lie in rows of perCode, one row per keycode. With min_keycode 8 and perCode 7,
    // index 7 gives 8 + 7 / 7 = 9. The first match wins.
    for (int i = 0; perCode > 0 && i < count * perCode && !found; ++i)
        if (syms[i] == kEscapeKeysym)
            found = static_cast<std::uint32_t>(setup->min_keycode + i / perCode);
    std::free(reply);
    return found;
}

} // namespace

std::unique_ptr<RawButtonWatcher> RawButtonWatcher::create(QObject* context, Handler handler,
                                                           EscapeHandler escape) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // A failed xcb_connect still returns an object, which has to be released with xcb_disconnect.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return nullptr;
    }
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &inputExtension);
    if (!extension || !extension->present || !negotiateVersion(c, extension->major_opcode)) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::unique_ptr<RawButtonWatcher> watcher(
        new RawButtonWatcher(c, extension->major_opcode, std::move(handler), std::move(escape)));
    watcher->escapeKeycode_ = escapeKeycode(c);
    watcher->notifier_ =
        new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, context);
    // The raw pointer stays valid because the destructor deletes the notifier, and this connection
    // with it.
    QObject::connect(watcher->notifier_, &QSocketNotifier::activated, context,
                     [w = watcher.get()] { w->drain(); });
    return watcher;
}

RawButtonWatcher::RawButtonWatcher(xcb_connection_t* connection, std::uint8_t opcode,
                                   Handler handler, EscapeHandler escape)
    : connection_(connection), opcode_(opcode), handler_(std::move(handler)),
      escape_(std::move(escape)) {}

// The notifier goes first, since it watches the connection's descriptor. It is also a child of the
// context, so the watcher must be destroyed before the context is.
RawButtonWatcher::~RawButtonWatcher() {
    delete notifier_;
    xcb_disconnect(connection_);
}

void RawButtonWatcher::setEnabled(bool buttons, bool escape) {
    // Without an Escape keycode, key presses are never selected, whatever the caller asks.
    escape = escape && escapeKeycode_ != 0;
    if (buttons == buttons_ && escape == keys_)
        return;
    buttons_ = buttons;
    keys_ = escape;
    select();
}

void RawButtonWatcher::select() {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (!screen)
        return;
    SelectEventsRequest request{};
    request.majorOpcode = opcode_;
    request.minorOpcode = kXISelectEvents;
    request.length = sizeof(SelectEventsRequest) / 4;
    request.window = screen->root;
    request.maskCount = 1;
    request.deviceId = kXIAllMasterDevices;
    request.maskLength = 1;
    // A selection replaces the previous one for this window and device, so both kinds are sent
    // each time; a zero mask stops both.
    request.mask =
        (buttons_ ? (1u << kXIRawButtonPress) : 0) | (keys_ ? (1u << kXIRawKeyPress) : 0);
    sendRequest(connection_, &request, sizeof request, kXISelectEvents, true);
    xcb_flush(connection_);
    // Writing can read events into xcb's own queue, where the socket notifier never sees them;
    // they were chosen by the old mask, and left there the next drain would take them as new
    // (an Escape that closed the last panel would close the next one).
    while (xcb_generic_event_t* stale = xcb_poll_for_queued_event(connection_))
        std::free(stale);
}

// Reads until xcb has no more events, as one notifier signal can stand for several. Each event is
// copied and freed before its handler runs, and the flags are tested per event because a handler
// may call setEnabled().
void RawButtonWatcher::drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        RawEventHead head;
        std::memcpy(&head, event, sizeof head);
        std::free(event);
        // The mask strips the bit that marks events sent by other clients. Generic events are
        // shared by extensions, so the opcode must match too.
        if ((head.responseType & 0x7f) != kGenericEvent || head.extension != opcode_)
            continue;
        if (head.eventType == kXIRawButtonPress && buttons_)
            handler_(static_cast<int>(head.detail));
        else if (head.eventType == kXIRawKeyPress && keys_ && head.detail == escapeKeycode_)
            escape_();
    }
}

} // namespace tk::qt
