// The seat's devices come and go with its capabilities; their events go to the sink as they
// are, the keys typed on the keyboard's own layout.
#include "platform/wayland/wayland_seat.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>

#include "platform/wayland/cursor_size.h"
#include "relative-pointer-unstable-v1-client-protocol.h"

namespace pelmor {

namespace {

// Turns the compositor's seat events into calls on one InputSink and draws the arrow cursor. The
// static handlers of SeatListeners get the WaylandSeat back from the `data` pointer that each
// listener was added with. After bind, the capabilities event creates or drops the pointer and the
// keyboard, and these bring the other events. A keymap has to arrive before keys can give
// characters, and the modifiers event keeps its state current. The pointer's relative motion needs
// both a pointer and the manager, which may come in either order.
QPointF toPoint(wl_fixed_t x, wl_fixed_t y) {
    return {wl_fixed_to_double(x), wl_fixed_to_double(y)};
}

// Release came with version 3 of the seat; before it, the devices are only forgotten.
constexpr std::uint32_t kReleaseSince = WL_POINTER_RELEASE_SINCE_VERSION;

}  // namespace

struct SeatListeners {
    static WaylandSeat& of(void* data) { return *static_cast<WaylandSeat*>(data); }

    // Called again whenever the set of devices changes, with the whole set each time and not the
    // difference.
    static void capabilities(void* data, wl_seat*, std::uint32_t caps) {
        of(data).capabilities(caps);
    }
    static void seatName(void*, wl_seat*, const char*) {}

    static void enter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface,
                      wl_fixed_t x, wl_fixed_t y) {
        // libwayland passes null for a surface that the program destroyed while the event was on
        // its way, so `surface` is tested as well as the sink.
        if (InputSink* sink = of(data).sink_; sink && surface) {
            sink->pointerEntered(surface, serial, toPoint(x, y));
        }
    }
    static void leave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
        if (InputSink* sink = of(data).sink_; sink && surface) {
            sink->pointerLeft(surface);
        }
    }
    static void motion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
        if (InputSink* sink = of(data).sink_) {
            sink->pointerMoved(toPoint(x, y));
        }
    }
    static void button(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t time,
                       std::uint32_t code, std::uint32_t state) {
        // The serial is passed on unchanged, as requests that answer a user's action have to name
        // the event behind them.
        if (InputSink* sink = of(data).sink_) {
            sink->pointerButton(serial, time, code, state == WL_POINTER_BUTTON_STATE_PRESSED);
        }
    }
    // Scrolling is not used, but libwayland aborts on an event whose handler is null, so each of
    // these needs a function, even an empty one.
    static void axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
    static void frame(void*, wl_pointer*) {}
    static void axisSource(void*, wl_pointer*, std::uint32_t) {}
    static void axisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void axisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static void axisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

    // The first pair of deltas has pointer acceleration applied and so matches what the cursor
    // does on screen; the last pair, without it, is dropped.
    static void relativeMotion(void* data, zwp_relative_pointer_v1*, std::uint32_t, std::uint32_t,
                               wl_fixed_t dx, wl_fixed_t dy, wl_fixed_t, wl_fixed_t) {
        if (InputSink* sink = of(data).sink_) {
            sink->pointerMovedBy(wl_fixed_to_double(dx), wl_fixed_to_double(dy));
        }
    }

    static void keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                       std::uint32_t size) {
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
            of(data).takeKeymap(fd, size);
        }
        // The descriptor belongs to the receiver for every format, so it is closed here also when
        // the keymap was not taken. takeKeymap must not close it.
        close(fd);
    }
    static void keyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void keyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    // Only presses reach the sink. Repeat is left to clients by the protocol and repeatInfo
    // ignores its settings, so a held key is told once.
    static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t code,
                    std::uint32_t state) {
        if (InputSink* sink = of(data).sink_; sink && state == WL_KEYBOARD_KEY_STATE_PRESSED) {
            sink->keyPressed(code, of(data).characterOf(code));
        }
    }
    static void modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                          std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
        if (xkb_state* state = of(data).keyState_) {
            // The compositor sends one effective layout, which goes in as the locked one; the
            // depressed and latched layouts stay 0. Before the first usable keymap there is no
            // state, and the event is dropped.
            xkb_state_update_mask(state, depressed, latched, locked, 0, 0, group);
        }
    }
    static void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

    static constexpr wl_seat_listener kSeat{capabilities, seatName};
    // Named members, as newer libwayland adds the events of later pointer versions (which the
    // seat version bound never sends), left empty.
    static constexpr wl_pointer_listener kPointer = [] {
        wl_pointer_listener listener{};
        listener.enter = enter;
        listener.leave = leave;
        listener.motion = motion;
        listener.button = button;
        listener.axis = axis;
        listener.frame = frame;
        listener.axis_source = axisSource;
        listener.axis_stop = axisStop;
        listener.axis_discrete = axisDiscrete;
        listener.axis_value120 = axisValue120;
        return listener;
    }();
    static constexpr zwp_relative_pointer_v1_listener kRelative{relativeMotion};
    // Filled by position, so the handlers must stay in the protocol's order of events.
    static constexpr wl_keyboard_listener kKeyboard{keymap, keyboardEnter, keyboardLeave,
                                                    key,    modifiers,     repeatInfo};
};

WaylandSeat::~WaylandSeat() {
    // The proxies go with the display; what is the program's own goes here.
    if (cursorTheme_) {
        wl_cursor_theme_destroy(cursorTheme_);
    }
    // Each of the three may still be null when no keymap came; the unref functions accept that.
    xkb_state_unref(keyState_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(xkb_);
}

void WaylandSeat::bind(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    // Kept because the pointer and the keyboard inherit the seat's version, which decides later
    // whether they can be released. The listener holds `this`, so the object must stay at its
    // address while events are dispatched.
    version_ = version;
    seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, version));
    wl_seat_add_listener(seat_, &SeatListeners::kSeat, this);
}

void WaylandSeat::drawCursorWith(wl_compositor* compositor, wl_shm* shm) {
    compositor_ = compositor;
    shm_ = shm;
}

void WaylandSeat::setRelativePointers(zwp_relative_pointer_manager_v1* manager) {
    relativePointers_ = manager;
    followRelativeMotion();
}

// Called both when the manager comes and when a pointer is made; whichever call finds both creates
// the object, and the last condition keeps it from being made twice.
void WaylandSeat::followRelativeMotion() {
    if (relativePointers_ && pointer_ && !relativePointer_) {
        relativePointer_ =
            zwp_relative_pointer_manager_v1_get_relative_pointer(relativePointers_, pointer_);
        zwp_relative_pointer_v1_add_listener(relativePointer_, &SeatListeners::kRelative, this);
    }
}

void WaylandSeat::capabilities(std::uint32_t capabilities) {
    // Compared with the proxy held, so a repeated event with the same capabilities changes
    // nothing.
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (pointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &SeatListeners::kPointer, this);
        followRelativeMotion();
    } else if (!pointer && pointer_) {
        // Goes before the pointer it was made from. Set to null, it lets followRelativeMotion make
        // a new one for the next pointer, and tellsRelativeMotion answers false until then.
        if (relativePointer_) {
            zwp_relative_pointer_v1_destroy(relativePointer_);
            relativePointer_ = nullptr;
        }
        if (version_ >= kReleaseSince) {
            // Release also tells the compositor to drop its side; destroy frees only the client's
            // proxy.
            wl_pointer_release(pointer_);
        } else {
            wl_pointer_destroy(pointer_);
        }
        pointer_ = nullptr;
    }
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (keyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &SeatListeners::kKeyboard, this);
    } else if (!keyboard && keyboard_) {
        if (version_ >= kReleaseSince) {
            wl_keyboard_release(keyboard_);
        } else {
            wl_keyboard_destroy(keyboard_);
        }
        keyboard_ = nullptr;
    }
}

void WaylandSeat::takeKeymap(int fd, std::uint32_t size) {
    // A private mapping, as newer versions of wl_keyboard require: the compositor may share one
    // file among clients.
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text == MAP_FAILED) {
        return;
    }
    if (!xkb_) {
        xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    }
    xkb_keymap* keymap =
        xkb_ ? xkb_keymap_new_from_string(xkb_, static_cast<const char*>(text),
                                          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS)
             : nullptr;
    // The compiled keymap keeps nothing of the text, so the mapping can go whether or not
    // compiling succeeded.
    munmap(text, size);
    // A keymap that does not compile leaves the former one and its state in use.
    if (!keymap) {
        return;
    }
    xkb_state_unref(keyState_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    // The new state starts with no modifiers held, until the next modifiers event sets them.
    keyState_ = xkb_state_new(keymap_);
}

char32_t WaylandSeat::characterOf(std::uint32_t key) const {
    // XKB numbers the keys 8 above the kernel's codes.
    constexpr std::uint32_t kXkbOffset = 8;
    // KEY_A is 30 for the kernel and 38 for XKB. The result follows the modifiers and layout in
    // force, and is 0 for a key that types nothing.
    return keyState_ ? xkb_state_key_get_utf32(keyState_, key + kXkbOffset) : 0;
}

void WaylandSeat::showArrowCursor(std::uint32_t serial, int scale) {
    if (!pointer_ || !compositor_ || !shm_) {
        return;
    }
    scale = std::max(scale, 1);
    // The stored scale starts at 0 and `scale` is at least 1, so the first call loads the theme;
    // later calls reuse it until the scale changes.
    if (cursorThemeScale_ != scale) {
        if (cursorTheme_) {
            wl_cursor_theme_destroy(cursorTheme_);
        }
        // The desktop's theme and size, in the output's pixels; the default theme without one.
        cursorTheme_ =
            wl_cursor_theme_load(std::getenv("XCURSOR_THEME"),
                                 cursorSizeFrom(std::getenv("XCURSOR_SIZE")) * scale, shm_);
        cursorThemeScale_ = scale;
    }
    if (!cursorSurface_) {
        cursorSurface_ = wl_compositor_create_surface(compositor_);
    }
    wl_cursor* cursor =
        cursorTheme_ ? wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr") : nullptr;
    if (!cursor || cursor->image_count == 0) {
        return;
    }
    // Only the first picture is shown, so an animated cursor stands still.
    wl_cursor_image* image = cursor->images[0];
    const auto width = static_cast<std::int32_t>(image->width);
    const auto height = static_cast<std::int32_t>(image->height);
    // A theme without the size asked for may give a picture that does not divide by the scale,
    // which a surface cannot take at that scale: then it is shown as it is.
    const std::int32_t bufferScale = width % scale == 0 && height % scale == 0 ? scale : 1;
    // At scale 2, a 48x48 picture is shown as 24x24 and a hotspot of 8 becomes 4; a 25x25 one
    // keeps scale 1 and its hotspot as given.
    wl_surface_set_buffer_scale(cursorSurface_, bufferScale);
    // The buffer belongs to the theme and is not to be destroyed here.
    wl_surface_attach(cursorSurface_, wl_cursor_image_get_buffer(image), 0, 0);
    // Damage is given in the buffer's pixels, so the size is not divided by the scale.
    wl_surface_damage_buffer(cursorSurface_, 0, 0, width, height);
    wl_surface_commit(cursorSurface_);
    wl_pointer_set_cursor(pointer_, serial, cursorSurface_,
                          static_cast<std::int32_t>(image->hotspot_x) / bufferScale,
                          static_cast<std::int32_t>(image->hotspot_y) / bufferScale);
}

}  // namespace pelmor
