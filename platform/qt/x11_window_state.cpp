// Requests to the X11 window manager over xcb: window state, frame size, position.
#include "platform/qt/x11_window_state.h"

#include "platform/qt/xcb_support.h"

#include <QtGui/qguiapplication_platform.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace pelmor {

namespace {

// A window's root never changes; the last one asked for is remembered, which spares the
// minute's save a round trip to the X server.
xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    static xcb_window_t knownWindow = XCB_WINDOW_NONE;
    static xcb_window_t knownRoot = XCB_WINDOW_NONE;
    if (window == knownWindow && knownRoot != XCB_WINDOW_NONE) {
        return knownRoot;
    }
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!geometry) {
        return XCB_WINDOW_NONE;
    }
    knownWindow = window;
    knownRoot = geometry->root;
    return knownRoot;
}

// Adds the atoms `add` to _NET_WM_STATE on a window that is not mapped and takes `remove` out:
// the window manager reads the property when it maps the window.
void changeStateProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t state,
                         std::span<const xcb_atom_t> add, std::span<const xcb_atom_t> remove) {
    std::vector<xcb_atom_t> atoms;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64),
                               nullptr),
        &std::free);
    if (reply && reply->format == 32) {
        const auto* existing = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        atoms.assign(existing, existing + count);
    }
    std::erase_if(atoms, [&](xcb_atom_t atom) {
        return std::find(remove.begin(), remove.end(), atom) != remove.end();
    });
    for (xcb_atom_t atom : add) {
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) {
            atoms.push_back(atom);
        }
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
}

// Asks the window manager to add atoms to a mapped window's state, or to remove them.
void requestStateChange(xcb_connection_t* c, xcb_window_t window, xcb_atom_t state, bool add,
                        std::span<const xcb_atom_t> atoms) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = state;
    event.data.data32[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
    constexpr xcb_atom_t none = XCB_ATOM_NONE;
    event.data.data32[1] = atoms.empty() ? none : atoms[0];
    event.data.data32[2] = atoms.size() < 2 ? none : atoms[1];
    event.data.data32[3] = 1;  // from a normal application
    xcb_send_event(c, 0, rootOf(c, window),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// Whether the window manager lists the atom in the root window's _NET_SUPPORTED.
bool windowManagerSupports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
    const xcb_atom_t supported = internAtom(c, "_NET_SUPPORTED");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, atom) != atoms + count;
}

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom), if set.
std::optional<std::array<std::uint32_t, 4>> frameExtents(xcb_connection_t* c, xcb_window_t window,
                                                         xcb_atom_t extents) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) {
        return std::nullopt;
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::array<std::uint32_t, 4>{values[0], values[1], values[2], values[3]};
}

// The start of an XInput 2 device event as xcb delivers it: the protocol's first 32 bytes, the
// full sequence number xcb inserts after them, then the positions in 16.16 fixed point.
struct XInputDeviceEvent {
    std::uint8_t responseType;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t eventType;
    std::uint16_t deviceId;
    std::uint32_t time;
    std::uint32_t detail;
    std::uint32_t root;
    std::uint32_t event;
    std::uint32_t child;
    std::uint32_t fullSequence;
    std::int32_t rootX;
    std::int32_t rootY;
    std::int32_t eventX;
    std::int32_t eventY;
};
constexpr std::uint16_t kXInputButtonPress = 4;

// The major opcode of the XInput extension, through which Qt takes the mouse; 0 if absent.
std::uint8_t xinputOpcode() {
    static const std::uint8_t opcode = [] {
        xcb_connection_t* c = x11Connection();
        if (!c) {
            return std::uint8_t{0};
        }
        constexpr std::string_view name = "XInputExtension";
        std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
            xcb_query_extension_reply(
                c, xcb_query_extension(c, static_cast<std::uint16_t>(name.size()), name.data()),
                nullptr),
            &std::free);
        return reply && reply->present ? reply->major_opcode : std::uint8_t{0};
    }();
    return opcode;
}

}  // namespace

std::optional<X11ButtonPress> x11ButtonPress(const QByteArray& eventType, const void* message) {
    if (eventType != "xcb_generic_event_t") {
        return std::nullopt;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_BUTTON_PRESS) {
        const auto* press = static_cast<const xcb_button_press_event_t*>(message);
        return X11ButtonPress{press->time, static_cast<double>(press->event_x),
                              static_cast<double>(press->event_y)};
    }
    if (type == XCB_GE_GENERIC) {
        const auto* device = static_cast<const XInputDeviceEvent*>(message);
        if (device->extension != 0 && device->extension == xinputOpcode() &&
            device->eventType == kXInputButtonPress) {
            return X11ButtonPress{device->time, device->eventX / 65536.0, device->eventY / 65536.0};
        }
    }
    return std::nullopt;
}

namespace {

// The X server's time now: a property change on a window of a connection of our own comes
// back as an event stamped with it. Qt's connection keeps the time of the last event it
// read, which is old when the request comes over D-Bus.
std::optional<xcb_timestamp_t> currentServerTime() {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr),
                                                                   &xcb_disconnect);
    if (xcb_connection_has_error(c.get())) {
        return std::nullopt;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    if (!screen) {
        return std::nullopt;
    }
    const xcb_window_t window = xcb_generate_id(c.get());
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c.get(), 0, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(c.get(), XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, nullptr);
    xcb_flush(c.get());
    // A click must never hang the program: a server that does not answer in a moment (or an
    // error in place of the event) leaves the time unknown.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c.get())) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_PROPERTY_NOTIFY) {
                return reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            }
            if (type == 0) {
                return std::nullopt;  // the window or the property was refused
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(c.get())) {
            return std::nullopt;
        }
        pollfd readable{xcb_get_file_descriptor(c.get()), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left.count()));
    }
}

// The window that the window manager has made active, if any.
xcb_window_t activeWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t active) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, active, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) {
        return XCB_WINDOW_NONE;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

void activateAtCurrentTime(QWidget& window) {
    xcb_connection_t* c = x11Connection();
    if (!c) {
        window.activateWindow();
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = rootOf(c, id);
    const xcb_atom_t active = internAtom(c, "_NET_ACTIVE_WINDOW");
    const std::optional<xcb_timestamp_t> now = currentServerTime();
    if (!now || root == XCB_WINDOW_NONE || !windowManagerSupports(c, root, active)) {
        window.activateWindow();
        return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = active;
    event.data.data32[0] = 1;  // from a normal application, not a pager
    event.data.data32[1] = *now;
    event.data.data32[2] = activeWindow(c, root, active);
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

void setStartupId(QWidget& window, const QByteArray& id) {
    xcb_connection_t* c = x11Connection();
    if (!c) {
        return;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                        internAtom(c, "_NET_STARTUP_ID"), internAtom(c, "UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(id.size()), id.constData());
    xcb_flush(c);
}

void keepOutOfTaskbar(QWidget& window) {
    xcb_connection_t* c = x11Connection();
    if (!c) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> wanted{internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                           internAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    changeStateProperty(c, id, state, wanted, {});
    requestStateChange(c, id, state, true, wanted);
    xcb_flush(c);
}

bool keepAbove(QWidget& window, bool above) {
    xcb_connection_t* c = x11Connection();
    if (!c) {
        return false;
    }
    if (!window.testAttribute(Qt::WA_WState_Created)) {
        return true;  // the show that creates the window asks again
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = internAtom(c, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 1> atom{internAtom(c, "_NET_WM_STATE_ABOVE")};
    if (above) {
        changeStateProperty(c, id, state, atom, {});
    } else {
        changeStateProperty(c, id, state, {}, atom);
    }
    requestStateChange(c, id, state, above, atom);
    xcb_flush(c);
    return true;
}

QMargins expectedFrameMargins(QWidget& window) {
    xcb_connection_t* c = x11Connection();
    if (!c) {
        return {};
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = rootOf(c, id);
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    std::optional<std::array<std::uint32_t, 4>> answer = frameExtents(c, id, extents);
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (!answer && windowManagerSupports(c, root, request)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = request;
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
        // The window manager answers by setting the property, normally within a round trip;
        // one that does not answer soon is taken to draw no frame.
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 250ms;
        while (!(answer = frameExtents(c, id, extents)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
    }
    if (!answer) {
        return {};
    }
    const qreal ratio = window.devicePixelRatioF();
    const auto logical = [ratio](std::uint32_t value) { return qRound(value / ratio); };
    return {logical((*answer)[0]), logical((*answer)[2]), logical((*answer)[1]),
            logical((*answer)[3])};
}

bool isFrameExtentsChange(const QByteArray& eventType, const void* message) {
    xcb_connection_t* c = x11Connection();
    if (!c || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    static const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    return static_cast<const xcb_property_notify_event_t*>(message)->atom == extents;
}

std::optional<QPoint> x11WindowPosition(const QWidget& window) {
    xcb_connection_t* c = x11Connection();
    if (!c) {
        return std::nullopt;
    }
    if (!window.testAttribute(Qt::WA_WState_Created)) {
        return window.pos();
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = rootOf(c, id);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr),
        &std::free);
    if (!reply) {
        return std::nullopt;
    }
    // Qt works in device-independent pixels; X11 in device pixels.
    const qreal ratio = window.devicePixelRatioF();
    return QPoint{qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio)};
}

}  // namespace pelmor
