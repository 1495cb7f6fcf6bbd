// Binding the compositor's globals and dispatching their events on Qt's event loop.
#include "platform/wayland/wayland_connection.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/wayland/cursor_size.h"
#include "relative-pointer-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace pelmor {

namespace {

template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
        std::uint32_t offered, std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

QPointF toPoint(wl_fixed_t x, wl_fixed_t y) {
    return {wl_fixed_to_double(x), wl_fixed_to_double(y)};
}

}  // namespace

// The listeners: each turns one protocol event into a call on the connection or its sink.
struct WaylandListeners {
    static WaylandConnection& of(void* data) { return *static_cast<WaylandConnection*>(data); }

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        WaylandConnection& c = of(data);
        const std::string_view which(interface);
        if (which == wl_compositor_interface.name) {
            c.compositor_ =
                bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
        } else if (which == wl_shm_interface.name) {
            c.shm_ = bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
        } else if (which == wl_seat_interface.name && !c.seat_) {
            c.seat_ = bind<wl_seat>(registry, name, wl_seat_interface, version, 5);
            wl_seat_add_listener(c.seat_, &kSeat, &c);
        } else if (which == zwlr_layer_shell_v1_interface.name) {
            c.layerShellVersion_ = std::min(version, 4U);
            c.layerShell_ = bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface,
                                                      version, 4);
        } else if (which == xdg_wm_base_interface.name) {
            c.wmBase_ = bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 2);
            xdg_wm_base_add_listener(c.wmBase_, &kWmBase, &c);
        } else if (which == zxdg_output_manager_v1_interface.name) {
            c.outputManager_ = bind<zxdg_output_manager_v1>(
                registry, name, zxdg_output_manager_v1_interface, version, 3);
            for (auto& output : c.outputs_) {
                c.watchOutput(*output);
            }
        } else if (which == zwp_relative_pointer_manager_v1_interface.name) {
            c.relativePointers_ = bind<zwp_relative_pointer_manager_v1>(
                registry, name, zwp_relative_pointer_manager_v1_interface, version, 1);
        } else if (which == wl_output_interface.name) {
            c.addOutput(name, version);
        } else if (which == zwlr_foreign_toplevel_manager_v1_interface.name) {
            c.toplevelManager_ = bind<zwlr_foreign_toplevel_manager_v1>(
                registry, name, zwlr_foreign_toplevel_manager_v1_interface, version, 2);
            zwlr_foreign_toplevel_manager_v1_add_listener(c.toplevelManager_, &kToplevels, &c);
        }
    }

    static void globalRemoved(void* data, wl_registry*, std::uint32_t name) {
        of(data).removeOutput(name);
    }

    static void ping(void*, xdg_wm_base* base, std::uint32_t serial) {
        xdg_wm_base_pong(base, serial);
    }

    static WaylandConnection::Output& output(void* data) {
        return *static_cast<WaylandConnection::Output*>(data);
    }
    static void geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                         std::int32_t, std::int32_t, const char*, const char*,
                         std::int32_t transform) {
        OutputReport& r = output(data).report;
        r.x = x;
        r.y = y;
        r.transform = transform;
    }
    static void mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                     std::int32_t height, std::int32_t) {
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            output(data).report.modeWidth = width;
            output(data).report.modeHeight = height;
        }
    }
    static void outputDone(void* data, wl_output*) {
        output(data).owner->outputDone(output(data));
    }
    static void scale(void* data, wl_output*, std::int32_t factor) {
        output(data).report.scale = factor;
    }
    static void outputName(void*, wl_output*, const char*) {}
    static void outputDescription(void*, wl_output*, const char*) {}

    static void logicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        output(data).report.logicalX = x;
        output(data).report.logicalY = y;
    }
    static void logicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        output(data).report.logicalWidth = width;
        output(data).report.logicalHeight = height;
    }
    // Sent by xdg-output before version 3; from then on the wl_output's done closes a report.
    static void logicalDone(void* data, zxdg_output_v1*) { outputDone(data, nullptr); }
    static void logicalName(void*, zxdg_output_v1*, const char*) {}
    static void logicalDescription(void*, zxdg_output_v1*, const char*) {}

    static void newToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                            zwlr_foreign_toplevel_handle_v1* handle) {
        auto toplevel = std::make_unique<WaylandConnection::Toplevel>();
        toplevel->owner = &of(data);
        toplevel->handle = handle;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevel, toplevel.get());
        of(data).toplevels_.push_back(std::move(toplevel));
    }
    static void toplevelsFinished(void*, zwlr_foreign_toplevel_manager_v1*) {}
    static WaylandConnection::Toplevel& toplevel(void* data) {
        return *static_cast<WaylandConnection::Toplevel*>(data);
    }
    static void title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void appId(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void outputEnter(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
        toplevel(data).outputs.push_back(output);
    }
    static void outputLeave(void* data, zwlr_foreign_toplevel_handle_v1*, wl_output* output) {
        std::erase(toplevel(data).outputs, output);
    }
    static void state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        const auto* begin = static_cast<const std::uint32_t*>(states->data);
        const auto* end = begin + states->size / sizeof(std::uint32_t);
        toplevel(data).fullscreenPending =
            std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) != end;
    }
    static void toplevelDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
        toplevel(data).owner->toplevelDone(toplevel(data));
    }
    static void toplevelClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
        toplevel(data).owner->toplevelClosed(toplevel(data));
    }

    static void capabilities(void* data, wl_seat*, std::uint32_t caps) {
        of(data).seatCapabilities(caps);
    }
    static void seatName(void*, wl_seat*, const char*) {}

    static void enter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface,
                      wl_fixed_t x, wl_fixed_t y) {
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
        if (InputSink* sink = of(data).sink_) {
            sink->pointerButton(serial, time, code, state == WL_POINTER_BUTTON_STATE_PRESSED);
        }
    }
    static void axis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
    static void frame(void*, wl_pointer*) {}
    static void axisSource(void*, wl_pointer*, std::uint32_t) {}
    static void axisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void axisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static void axisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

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
        close(fd);
    }
    static void keyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
    static void keyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
    static void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t code,
                    std::uint32_t state) {
        if (InputSink* sink = of(data).sink_; sink && state == WL_KEYBOARD_KEY_STATE_PRESSED) {
            sink->keyPressed(code, of(data).characterOf(code));
        }
    }
    static void modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                          std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
        if (xkb_state* state = of(data).keyState_) {
            xkb_state_update_mask(state, depressed, latched, locked, 0, 0, group);
        }
    }
    static void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

    static constexpr wl_registry_listener kRegistry{global, globalRemoved};
    static constexpr xdg_wm_base_listener kWmBase{ping};
    static constexpr wl_output_listener kOutput{geometry, mode,       outputDone,
                                                scale,    outputName, outputDescription};
    static constexpr zxdg_output_v1_listener kLogical{logicalPosition, logicalSize, logicalDone,
                                                      logicalName, logicalDescription};
    static constexpr wl_seat_listener kSeat{capabilities, seatName};
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kToplevels{newToplevel,
                                                                         toplevelsFinished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevel{
        title, appId, outputEnter, outputLeave, state, toplevelDone, toplevelClosed};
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
    static constexpr wl_keyboard_listener kKeyboard{keymap, keyboardEnter, keyboardLeave,
                                                    key,    modifiers,     repeatInfo};
};

std::unique_ptr<WaylandConnection> WaylandConnection::open() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) {
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        return nullptr;
    }
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // The globals, then what the outputs and the seat say of themselves.
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0 ||
        !connection->compositor_ || !connection->shm_ || !connection->layerShell_ ||
        !connection->wmBase_) {
        return nullptr;
    }
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &WaylandListeners::kRegistry, this);
    notifier_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &WaylandConnection::dispatch);
    // Requests made anywhere in a turn of the event loop go out before it waits again, and
    // events that a round trip queued are handled.
    if (auto* loop = QAbstractEventDispatcher::instance()) {
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!lost_) {
                wl_display_dispatch_pending(display_);
                flush();
            }
        });
    }
}

WaylandConnection::~WaylandConnection() {
    notifier_.reset();
    // Disconnecting frees the compositor's side of every object; ours goes with the display.
    if (cursorTheme_) {
        wl_cursor_theme_destroy(cursorTheme_);
    }
    xkb_state_unref(keyState_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(xkb_);
    wl_display_disconnect(display_);
}

void WaylandConnection::addOutput(std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->owner = this;
    output->name = name;
    output->version = std::min(version, 3U);
    output->output = bind<wl_output>(registry_, name, wl_output_interface, version, 3);
    wl_output_add_listener(output->output, &WaylandListeners::kOutput, output.get());
    watchOutput(*output);
    outputs_.push_back(std::move(output));
}

void WaylandConnection::watchOutput(Output& output) {
    if (outputManager_ && !output.logical) {
        output.logical = zxdg_output_manager_v1_get_xdg_output(outputManager_, output.output);
        zxdg_output_v1_add_listener(output.logical, &WaylandListeners::kLogical, &output);
    }
}

void WaylandConnection::removeOutput(std::uint32_t name) {
    const auto gone = std::find_if(outputs_.begin(), outputs_.end(),
                                   [name](const auto& o) { return o->name == name; });
    if (gone == outputs_.end()) {
        return;
    }
    if ((*gone)->logical) {
        zxdg_output_v1_destroy((*gone)->logical);
    }
    for (auto& toplevel : toplevels_) {
        std::erase(toplevel->outputs, (*gone)->output);
    }
    // From version 3 on, the compositor frees its side of the output only when told so.
    if ((*gone)->version >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release((*gone)->output);
    } else {
        wl_output_destroy((*gone)->output);
    }
    outputs_.erase(gone);
    emit outputsChanged();
}

void WaylandConnection::outputDone(Output& output) {
    output.area = logicalArea(output.report);
    output.scale = std::max(output.report.scale, 1);
    emit outputsChanged();
}

std::vector<OutputArea> WaylandConnection::outputAreas() const {
    std::vector<OutputArea> areas;
    for (const auto& output : outputs_) {
        areas.push_back(output->area);
    }
    return areas;
}

bool WaylandConnection::fullscreenOn(const wl_output* output) const {
    return std::any_of(toplevels_.begin(), toplevels_.end(), [output](const auto& t) {
        return t->fullscreen &&
               std::find(t->outputs.begin(), t->outputs.end(), output) != t->outputs.end();
    });
}

void WaylandConnection::toplevelDone(Toplevel& toplevel) {
    if (toplevel.fullscreen != toplevel.fullscreenPending) {
        toplevel.fullscreen = toplevel.fullscreenPending;
        emit fullscreenChanged();
    }
}

void WaylandConnection::toplevelClosed(Toplevel& toplevel) {
    const bool wasFullscreen = toplevel.fullscreen;
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
    std::erase_if(toplevels_, [&toplevel](const auto& t) { return t.get() == &toplevel; });
    if (wasFullscreen) {
        emit fullscreenChanged();
    }
}

bool WaylandConnection::holds(const Output* output) const {
    return std::any_of(outputs_.begin(), outputs_.end(),
                       [output](const auto& o) { return o.get() == output; });
}

void WaylandConnection::seatCapabilities(std::uint32_t capabilities) {
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (pointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(seat_);
        wl_pointer_add_listener(pointer_, &WaylandListeners::kPointer, this);
        if (relativePointers_) {
            relativePointer_ =
                zwp_relative_pointer_manager_v1_get_relative_pointer(relativePointers_, pointer_);
            zwp_relative_pointer_v1_add_listener(relativePointer_, &WaylandListeners::kRelative,
                                                 this);
        }
    } else if (!pointer && pointer_) {
        if (relativePointer_) {
            zwp_relative_pointer_v1_destroy(relativePointer_);
            relativePointer_ = nullptr;
        }
        wl_pointer_release(pointer_);
        pointer_ = nullptr;
    }
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (keyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        wl_keyboard_add_listener(keyboard_, &WaylandListeners::kKeyboard, this);
    } else if (!keyboard && keyboard_) {
        wl_keyboard_release(keyboard_);
        keyboard_ = nullptr;
    }
}

void WaylandConnection::takeKeymap(int fd, std::uint32_t size) {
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
    munmap(text, size);
    if (!keymap) {
        return;
    }
    xkb_state_unref(keyState_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    keyState_ = xkb_state_new(keymap_);
}

char32_t WaylandConnection::characterOf(std::uint32_t key) const {
    // XKB numbers the keys 8 above the kernel's codes.
    constexpr std::uint32_t kXkbOffset = 8;
    return keyState_ ? xkb_state_key_get_utf32(keyState_, key + kXkbOffset) : 0;
}

void WaylandConnection::showArrowCursor(std::uint32_t serial, int scale) {
    if (!pointer_) {
        return;
    }
    scale = std::max(scale, 1);
    if (cursorThemeScale_ != scale) {
        if (cursorTheme_) {
            wl_cursor_theme_destroy(cursorTheme_);
        }
        // The desktop's theme and size, in the output's pixels; the default theme without one.
        cursorTheme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"),
                                            cursorSizeFrom(std::getenv("XCURSOR_SIZE")) * scale,
                                            shm_);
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
    wl_cursor_image* image = cursor->images[0];
    const auto width = static_cast<std::int32_t>(image->width);
    const auto height = static_cast<std::int32_t>(image->height);
    // A theme without the size asked for may give a picture that does not divide by the scale,
    // which a surface cannot take at that scale: then it is shown as it is.
    const std::int32_t bufferScale = width % scale == 0 && height % scale == 0 ? scale : 1;
    wl_surface_set_buffer_scale(cursorSurface_, bufferScale);
    wl_surface_attach(cursorSurface_, wl_cursor_image_get_buffer(image), 0, 0);
    wl_surface_damage_buffer(cursorSurface_, 0, 0, width, height);
    wl_surface_commit(cursorSurface_);
    wl_pointer_set_cursor(pointer_, serial, cursorSurface_,
                          static_cast<std::int32_t>(image->hotspot_x) / bufferScale,
                          static_cast<std::int32_t>(image->hotspot_y) / bufferScale);
}

void WaylandConnection::dispatch() {
    if (lost_) {
        return;
    }
    while (wl_display_prepare_read(display_) != 0) {
        wl_display_dispatch_pending(display_);
    }
    if (wl_display_read_events(display_) < 0) {
        checkError();
        return;
    }
    wl_display_dispatch_pending(display_);
    flush();
}

void WaylandConnection::flush() {
    if (!lost_ && wl_display_flush(display_) < 0 && errno != EAGAIN) {
        checkError();
    }
}

void WaylandConnection::checkError() {
    if (!lost_ && wl_display_get_error(display_) != 0) {
        lost_ = true;
        notifier_->setEnabled(false);
        emit lost();
    }
}

}  // namespace pelmor
