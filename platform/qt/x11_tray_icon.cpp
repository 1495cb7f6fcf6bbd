// The X11 notification-area icon: docking, the picture, the pointer and the tooltip.
#include "platform/qt/x11_tray_icon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QToolTip>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "platform/qt/xcb_support.h"

namespace pelmor {

namespace {

constexpr std::uint32_t kRequestDock = 0;    // SYSTEM_TRAY_REQUEST_DOCK
constexpr std::uint32_t kXembedMapped = 1;   // XEMBED_MAPPED: the embedder maps the icon
constexpr int kToolTipDelayMs = 700;         // as long as Qt's own widgets wait
constexpr std::uint16_t kInitialSide = 22;   // until the notification area sets the slot
constexpr std::uint32_t kSizeHintsSize = 1U << 3;     // PSize of WM_NORMAL_HINTS
constexpr std::uint32_t kSizeHintsMinSize = 1U << 4;  // PMinSize

// The screen the program's display names ("host:0.1" is screen 1).
int defaultScreen() {
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    char* host = nullptr;
    int number = 0;
    if (xcb_parse_display(display.isEmpty() ? nullptr : display.constData(), &host, &number,
                          &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    return screen;
}

xcb_screen_t* screenNumber(xcb_connection_t* c, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
        if (i == number) {
            return it.data;
        }
    }
    return nullptr;
}

// A visual of the screen and its depth; nothing if the screen has no such visual.
struct ScreenVisual {
    const xcb_visualtype_t* type = nullptr;
    std::uint8_t depth = 0;
};

ScreenVisual findVisual(xcb_screen_t* screen, xcb_visualid_t visual) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == visual) {
                return {v.data, d.data->depth};
            }
        }
    }
    return {};
}

// The visual a notification area asks its icons to use (_NET_SYSTEM_TRAY_VISUAL), if any.
xcb_visualid_t trayVisual(xcb_connection_t* c, xcb_window_t manager) {
    const xcb_atom_t property = internAtom(c, "_NET_SYSTEM_TRAY_VISUAL");
    const auto reply = xcbReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, manager, property, XCB_ATOM_VISUALID, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return XCB_NONE;
    }
    return *static_cast<const xcb_visualid_t*>(xcb_get_property_value(reply.get()));
}

// An opaque colour as a pixel value of a TrueColor visual, from its channel masks.
std::uint32_t pixelValue(std::uint32_t argb, const xcb_visualtype_t* visual, bool withAlpha) {
    const auto channel = [](std::uint32_t value, std::uint32_t mask) {
        if (mask == 0) {
            return std::uint32_t{0};
        }
        const int shift = std::countr_zero(mask);
        const int bits = std::popcount(mask);
        return ((value >> (8 - std::min(bits, 8))) << shift) & mask;
    };
    if (!visual) {
        return argb & 0x00FFFFFFu;
    }
    std::uint32_t pixel = channel((argb >> 16) & 0xFF, visual->red_mask) |
                          channel((argb >> 8) & 0xFF, visual->green_mask) |
                          channel(argb & 0xFF, visual->blue_mask);
    if (withAlpha) {
        pixel |= ~(visual->red_mask | visual->green_mask | visual->blue_mask);
    }
    return pixel;
}

void setWindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 std::uint8_t format, std::uint32_t length, const void* data) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, format, length, data);
}

}  // namespace

X11TrayIcon::X11TrayIcon(std::int64_t doubleClickMs)
    : connection_(x11Connection()), doubleClickMs_(doubleClickMs) {
    toolTipDelay_.setSingleShot(true);
    toolTipDelay_.setInterval(kToolTipDelayMs);
    connect(&toolTipDelay_, &QTimer::timeout, this, [this] {
        if (!toolTip_.isEmpty()) {
            QToolTip::showText(QCursor::pos(), toolTip_);
        }
    });
    xcb_screen_t* screen = connection_ ? screenNumber(connection_, defaultScreen()) : nullptr;
    if (!screen) {
        connection_ = nullptr;
        return;
    }
    root_ = screen->root;
    rootVisual_ = screen->root_visual;
    selection_ =
        internAtom(connection_, "_NET_SYSTEM_TRAY_S" + std::to_string(defaultScreen()));
    managerAtom_ = internAtom(connection_, "MANAGER");
    // A notification area that starts announces itself to the root window's structure
    // listeners; the root's other events, which Qt listens to, stay selected.
    const auto attributes = xcbReply(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, root_), nullptr));
    const std::uint32_t mask =
        (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    pointerWitness_.create();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11TrayIcon::~X11TrayIcon() {
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    undock();
}

void X11TrayIcon::setWanted(bool wanted) {
    if (wanted == wanted_) {
        return;
    }
    wanted_ = wanted;
    if (wanted_) {
        dock();
    } else {
        undock();
    }
}

void X11TrayIcon::setPicture(Picture art) {
    art_ = std::move(art);
    paint();
}

// A fresh window for every notification area: one that went leaves its icon reparented to the
// root window, mapped there.
void X11TrayIcon::dock() {
    undock();
    if (!connection_ || !wanted_) {
        return;
    }
    xcb_connection_t* c = connection_;
    const auto owner =
        xcbReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection_), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        return;  // none yet: its announcement docks the icon
    }
    watchManager(owner->owner);
    if (manager_ == XCB_WINDOW_NONE) {
        return;  // gone while it was asked for
    }

    xcb_screen_t* screen = screenNumber(c, defaultScreen());
    const xcb_visualid_t asked = trayVisual(c, manager_);
    argb_ = asked != XCB_NONE && findVisual(screen, asked).depth == 32;
    const xcb_visualid_t visual = argb_ ? asked : rootVisual_;
    visual_ = findVisual(screen, visual).type;
    const std::uint8_t depth = argb_ ? 32 : XCB_COPY_FROM_PARENT;

    window_ = xcb_generate_id(c);
    std::uint32_t valueMask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                              XCB_CW_EVENT_MASK;
    std::array<std::uint32_t, 5> values{
        // Transparent where the notification area blends, its own background elsewhere.
        argb_ ? std::uint32_t{XCB_BACK_PIXMAP_NONE} : std::uint32_t{XCB_BACK_PIXMAP_PARENT_RELATIVE},
        0, 1,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS |
            XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW |
            XCB_EVENT_MASK_LEAVE_WINDOW,
        0};
    if (argb_) {
        colormap_ = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap_, root_, visual);
        valueMask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                    XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
        values[0] = 0;  // transparent black
        values[4] = colormap_;
    }
    xcb_create_window(c, depth, window_, root_, 0, 0, kInitialSide, kInitialSide, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, valueMask, values.data());
    width_ = height_ = kInitialSide;
    gc_ = xcb_generate_id(c);
    xcb_create_gc(c, gc_, window_, 0, nullptr);

    const std::array<std::uint32_t, 2> xembedInfo{0, kXembedMapped};
    const xcb_atom_t xembedAtom = internAtom(c, "_XEMBED_INFO");
    setWindowProperty(c, window_, xembedAtom, xembedAtom, 32, 2, xembedInfo.data());
    const auto pid = static_cast<std::uint32_t>(getpid());
    setWindowProperty(c, window_, internAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    setWindowProperty(c, window_, internAtom(c, "_NET_WM_NAME"), internAtom(c, "UTF8_STRING"), 8,
                static_cast<std::uint32_t>(name.size()), name.constData());
    // Embedders size their slot from the smallest size the icon asks for; without one, some
    // (GTK's) give it a single pixel.
    std::array<std::uint32_t, 18> sizeHints{};
    sizeHints[0] = kSizeHintsSize | kSizeHintsMinSize;
    sizeHints[3] = sizeHints[4] = sizeHints[5] = sizeHints[6] = kInitialSide;
    setWindowProperty(c, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      static_cast<std::uint32_t>(sizeHints.size()), sizeHints.data());
    const QByteArray wmClass = name.toLower() + '\0' + name + '\0';
    setWindowProperty(c, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                static_cast<std::uint32_t>(wmClass.size()), wmClass.constData());

    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = manager_;
    request.type = internAtom(c, "_NET_SYSTEM_TRAY_OPCODE");
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = kRequestDock;
    request.data.data32[2] = window_;
    xcb_send_event(c, 0, manager_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request));
    xcb_flush(c);
}

// Destroying the window is how a notification area learns that the icon went.
void X11TrayIcon::undock() {
    toolTipDelay_.stop();
    if (connection_ && window_ != XCB_WINDOW_NONE) {
        xcb_free_gc(connection_, gc_);
        xcb_destroy_window(connection_, window_);
        if (colormap_ != XCB_NONE) {
            xcb_free_colormap(connection_, colormap_);
        }
        xcb_flush(connection_);
    }
    window_ = gc_ = colormap_ = XCB_NONE;
    setState(false, false);
}

// Listens for the notification area's window to go; a window that is already gone (the error
// comes back at once) leaves no manager.
void X11TrayIcon::watchManager(std::uint32_t manager) {
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(connection_, manager, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        std::free(error);
        manager_ = XCB_WINDOW_NONE;
        return;
    }
    manager_ = manager;
}

void X11TrayIcon::setState(bool embedded, bool mapped) {
    const bool wasShown = isEmbedded();
    embedded_ = embedded;
    mapped_ = mapped;
    if (wasShown != isEmbedded()) {
        emit embeddedChanged();
    }
}

bool X11TrayIcon::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!connection_ || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_CLIENT_MESSAGE) {
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        // A notification area that started: "MANAGER" with its selection.
        if (client->window == root_ && client->format == 32 &&
            client->data.data32[1] == selection_ && wanted_ &&
            client->type == managerAtom_) {
            dock();
        }
        return false;
    }
    if (type == XCB_DESTROY_NOTIFY) {
        const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (manager_ != XCB_WINDOW_NONE && destroyed->window == manager_) {
            manager_ = XCB_WINDOW_NONE;
            dock();  // another may have taken over already; if not, its announcement docks
            return false;
        }
    }
    if (actOnReleaseShownToQt(event->response_type, message)) {
        return false;  // Qt takes the pointer's place from it
    }
    return window_ != XCB_WINDOW_NONE && handleOwnWindowEvent(type, message);
}

// Qt places a menu and tells a deliberate click from the release that opened it by the last
// pointer position it saw itself, and it sees none over this window, which is not Qt's. So a
// release on the icon is sent back to Qt's hidden window as a motion to the same place, and
// acted on once Qt has taken that motion in.
void X11TrayIcon::showQtThePointer(const void* message) {
    const auto* release = static_cast<const xcb_button_release_event_t*>(message);
    xcb_motion_notify_event_t motion{};
    motion.response_type = XCB_MOTION_NOTIFY;
    motion.detail = release->detail;  // the button, for the return trip
    motion.time = release->time;
    motion.root = release->root;
    motion.event = static_cast<xcb_window_t>(pointerWitness_.winId());
    motion.root_x = release->root_x;
    motion.root_y = release->root_y;
    const auto released = static_cast<std::uint16_t>(XCB_BUTTON_MASK_1 << (release->detail - 1));
    motion.state = static_cast<std::uint16_t>(release->state & ~released);
    motion.same_screen = 1;
    // No event mask: the event goes to the window's creator, this program.
    xcb_send_event(connection_, 0, motion.event, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&motion));
    xcb_flush(connection_);
}

bool X11TrayIcon::actOnReleaseShownToQt(std::uint8_t responseType, const void* message) {
    constexpr std::uint8_t kSent = 0x80;  // the flag of an event another client sent
    if (responseType != (XCB_MOTION_NOTIFY | kSent)) {
        return false;
    }
    const auto* motion = static_cast<const xcb_motion_notify_event_t*>(message);
    if (motion->event != static_cast<xcb_window_t>(pointerWitness_.winId())) {
        return false;
    }
    const int button = motion->detail;
    QMetaObject::invokeMethod(this, [this, button] { emit released(button); },
                              Qt::QueuedConnection);
    return true;
}

// The events of the icon's own window; false for any other window's, and for the buttons,
// which Qt sees as well.
bool X11TrayIcon::handleOwnWindowEvent(std::uint8_t type, const void* message) {
    switch (type) {
        case XCB_REPARENT_NOTIFY: {
            const auto* e = static_cast<const xcb_reparent_notify_event_t*>(message);
            if (e->window != window_) {
                return false;
            }
            if (e->parent == root_) {
                // Left by its notification area (which keeps it mapped on the root window).
                xcb_unmap_window(connection_, window_);
                xcb_flush(connection_);
                setState(false, false);
            } else {
                setState(true, mapped_);
            }
            return true;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY: {
            const auto* e = static_cast<const xcb_map_notify_event_t*>(message);
            if (e->window != window_) {
                return false;
            }
            setState(embedded_, type == XCB_MAP_NOTIFY && embedded_);
            return true;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = static_cast<const xcb_configure_notify_event_t*>(message);
            if (e->window != window_) {
                return false;
            }
            if (e->width != width_ || e->height != height_) {
                width_ = e->width;
                height_ = e->height;
                paint();
            }
            return true;
        }
        case XCB_EXPOSE: {
            const auto* e = static_cast<const xcb_expose_event_t*>(message);
            if (e->window != window_) {
                return false;
            }
            if (e->count == 0) {
                paint();
            }
            return true;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto* e = static_cast<const xcb_button_press_event_t*>(message);
            if (e->event != window_) {
                return false;
            }
            toolTipDelay_.stop();
            QToolTip::hideText();
            const int button = e->detail;
            if (button < 1 || button > 3) {  // the wheel
                return false;
            }
            if (type == XCB_BUTTON_RELEASE) {
                showQtThePointer(message);
            } else {
                // Once Qt has seen the press too, so that its idea of the X server's time is
                // that of the click.
                QMetaObject::invokeMethod(this, [this, button] { buttonPressed(button); },
                                          Qt::QueuedConnection);
            }
            return false;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            const auto* e = static_cast<const xcb_enter_notify_event_t*>(message);
            if (e->event != window_) {
                return false;
            }
            if (type == XCB_ENTER_NOTIFY) {
                toolTipDelay_.start();
            } else {
                toolTipDelay_.stop();
                QToolTip::hideText();
            }
            return true;
        }
        default:
            return false;
    }
}

// Two presses of one button within the desktop's double-click time make a double click.
void X11TrayIcon::buttonPressed(int button) {
    const bool second = lastPressButton_ == button && sinceLastPress_.isValid() &&
                        sinceLastPress_.elapsed() <= doubleClickMs_;
    if (second) {
        lastPressButton_ = 0;
        emit doubleClicked();
        return;
    }
    lastPressButton_ = button;
    sinceLastPress_.start();
}

// The art at the largest whole factor that fits the slot, centred, each of its pixels one
// solid block; runs of one colour along a row go as one rectangle.
void X11TrayIcon::paint() {
    if (!connection_ || window_ == XCB_WINDOW_NONE) {
        return;
    }
    xcb_connection_t* c = connection_;
    xcb_clear_area(c, 0, window_, 0, 0, 0, 0);
    if (art_.width > 0 && art_.height > 0) {
        const int factor = std::max(1, std::min(width_ / art_.width, height_ / art_.height));
        const int left = (width_ - art_.width * factor) / 2;
        const int top = (height_ - art_.height * factor) / 2;
        for (int row = 0; row < art_.height; ++row) {
            for (int col = 0; col < art_.width;) {
                const std::uint32_t argb = art_.pixel(col, row);
                int end = col + 1;
                while (end < art_.width && art_.pixel(end, row) == argb) {
                    ++end;
                }
                if (isOpaque(argb)) {
                    const std::uint32_t foreground = pixelValue(argb, visual_, argb_);
                    xcb_change_gc(c, gc_, XCB_GC_FOREGROUND, &foreground);
                    const xcb_rectangle_t block{static_cast<std::int16_t>(left + col * factor),
                                                static_cast<std::int16_t>(top + row * factor),
                                                static_cast<std::uint16_t>((end - col) * factor),
                                                static_cast<std::uint16_t>(factor)};
                    xcb_poly_fill_rectangle(c, window_, gc_, 1, &block);
                }
                col = end;
            }
        }
    }
    xcb_flush(c);
}

}  // namespace pelmor
