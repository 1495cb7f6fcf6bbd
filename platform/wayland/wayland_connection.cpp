// Binding the compositor's globals and dispatching their events on Qt's event loop.
#include "platform/wayland/wayland_connection.h"

#include <wayland-client.h>
#include <QAbstractEventDispatcher>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/wayland/global_versions.h"
#include "relative-pointer-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace pelmor {

// Connects to the compositor, binds the globals it offers and keeps their events flowing through
// Qt's event loop. The registry listener passes each announced global to offered, which binds it
// or hands it to the outputs, the seat or the toplevels; open waits for two round trips before it
// judges what is lacking. Afterwards dispatch runs when the socket has data, and a hook before the
// loop sleeps handles queued events and flushes requests. Failures on these paths lead to lose,
// which sets lost_ for good and emits lost once.
struct ConnectionListeners {
    static WaylandConnection& of(void* data) { return *static_cast<WaylandConnection*>(data); }
    static void global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        of(data).offered(name, interface, version);
    }
    static void globalRemoved(void* data, wl_registry*, std::uint32_t name) {
        of(data).removed(name);
    }
    static void ping(void*, xdg_wm_base* base, std::uint32_t serial) {
        // The compositor pings to learn whether the client still responds; without the pong it may
        // treat the program as hung.
        xdg_wm_base_pong(base, serial);
    }
    static constexpr wl_registry_listener kRegistry{global, globalRemoved};
    static constexpr xdg_wm_base_listener kWmBase{ping};
};

std::unique_ptr<WaylandConnection> WaylandConnection::open(std::string& problem) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // A null name would make libwayland fall back to "wayland-0" when the variable is unset, so an
    // unset or empty variable is treated as no compositor.
    wl_display* display = name && *name ? wl_display_connect(nullptr) : nullptr;
    if (!display) {
        problem = "the compositor cannot be reached";
        return nullptr;
    }
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // The globals, then what the outputs and the seat say of themselves.
    if (wl_display_roundtrip(display) < 0 || wl_display_roundtrip(display) < 0) {
        problem = "the compositor ended the connection";
        return nullptr;
    }
    // Only meaningful after the round trips: before them no global has been announced and all
    // pointers are still null.
    problem = connection->missing();
    if (!problem.empty()) {
        return nullptr;
    }
    // Both pointers are known to be set here, since missing() would have named either one.
    connection->seat_.drawCursorWith(connection->compositor_, connection->shm_);
    return connection;
}

// What the compositor lacks for the layer-shell window; empty when it has it all.
std::string WaylandConnection::missing() const {
    // Comes first because a global that was offered but not bound also leaves its pointer null,
    // and would otherwise be reported as not offered at all.
    if (!tooOld_.empty()) {
        return tooOld_;
    }
    const std::pair<const void*, const char*> needed[] = {{compositor_, "wl_compositor"},
                                                          {shm_, "wl_shm"},
                                                          {layerShell_, "zwlr_layer_shell_v1"},
                                                          {wmBase_, "xdg_wm_base"}};
    // The first gap in this order is the one reported: without wl_shm and xdg_wm_base the text is
    // "no wl_shm".
    for (const auto& [global, interface] : needed) {
        if (!global) {
            return std::string("no ") + interface;
        }
    }
    return {};
}

WaylandConnection::WaylandConnection(wl_display* display)
    : display_(display),
      outputs_([this] { emit outputsChanged(); }),
      toplevels_([this] { emit fullscreenChanged(); }) {
    registry_ = wl_display_get_registry(display_.get());
    // Nothing is announced yet: the listener is called only once events are dispatched, which open
    // starts with its first round trip.
    wl_registry_add_listener(registry_, &ConnectionListeners::kRegistry, this);
    // Null where sway does not run or cannot be reached; the fullscreen questions then go to the
    // foreign toplevels.
    if ((sway_ = SwayIpc::open())) {
        connect(sway_.get(), &SwayIpc::changed, this, &WaylandConnection::fullscreenChanged);
    }
    notifier_ =
        std::make_unique<QSocketNotifier>(wl_display_get_fd(display_.get()), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &WaylandConnection::dispatch);
    // Requests made anywhere in a turn of the event loop go out before it waits again, and
    // events that a round trip queued are handled.
    if (auto* loop = QAbstractEventDispatcher::instance()) {
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // Pending events are handled before the flush, so that requests their handlers make
            // still go out before the loop sleeps.
            if (!lost_ && !failed(wl_display_dispatch_pending(display_.get()))) {
                flush();
            }
        });
    }
}

WaylandConnection::~WaylandConnection() = default;

void WaylandConnection::Disconnect::operator()(wl_display* display) const {
    // Disconnecting frees the compositor's side of every object; ours goes with the display.
    wl_display_disconnect(display);
}

void WaylandConnection::offered(std::uint32_t name, std::string_view interface,
                                std::uint32_t offered) {
    const GlobalBinding binding = bindingFor(interface, offered);
    // Keeps the first complaint; later globals do not overwrite it.
    if (tooOld_.empty()) {
        tooOld_ = binding.fallBack;
    }
    if (!binding.version) {
        return;
    }
    const std::uint32_t version = *binding.version;
    const auto bind = [this, name, version](const wl_interface& which) {
        return wl_registry_bind(registry_, name, &which, version);
    };
    // The left side is a string_view, so this and the tests below compare the text and not the
    // pointers.
    if (interface == wl_compositor_interface.name) {
        compositor_ = static_cast<wl_compositor*>(bind(wl_compositor_interface));
    } else if (interface == wl_shm_interface.name) {
        shm_ = static_cast<wl_shm*>(bind(wl_shm_interface));
    } else if (interface == wl_seat_interface.name && !seat_.bound()) {
        // Only the first seat is bound. A further one matches none of the later names either and
        // is passed over.
        seat_.bind(registry_, name, version);
    } else if (interface == zwlr_layer_shell_v1_interface.name) {
        layerShellVersion_ = version;
        layerShell_ = static_cast<zwlr_layer_shell_v1*>(bind(zwlr_layer_shell_v1_interface));
    } else if (interface == xdg_wm_base_interface.name) {
        wmBase_ = static_cast<xdg_wm_base*>(bind(xdg_wm_base_interface));
        // The listener has to be in place before events are dispatched, or a ping would go
        // unanswered.
        xdg_wm_base_add_listener(wmBase_, &ConnectionListeners::kWmBase, this);
    } else if (interface == zxdg_output_manager_v1_interface.name) {
        outputs_.setManager(
            static_cast<zxdg_output_manager_v1*>(bind(zxdg_output_manager_v1_interface)));
    } else if (interface == zwp_relative_pointer_manager_v1_interface.name) {
        seat_.setRelativePointers(static_cast<zwp_relative_pointer_manager_v1*>(
            bind(zwp_relative_pointer_manager_v1_interface)));
    } else if (interface == wl_output_interface.name) {
        outputs_.add(registry_, name, version);
    } else if (interface == zwlr_foreign_toplevel_manager_v1_interface.name) {
        toplevels_.bind(registry_, name, version);
    } else if (interface == xdg_activation_v1_interface.name) {
        activation_ = static_cast<xdg_activation_v1*>(bind(xdg_activation_v1_interface));
    }
}

void WaylandConnection::activate(const std::string& token, wl_surface* surface) {
    if (activation_ && surface && !token.empty() && !lost_) {
        xdg_activation_v1_activate(activation_, token.c_str(), surface);
        flush();
    }
}

bool WaylandConnection::seesFullscreen() const {
    return (sway_ && sway_->knows()) || toplevels_.seesFullscreen();
}

bool WaylandConnection::showsFullscreen(const WaylandOutputs::Output& output) const {
    // When sway's connection is lost its tree is dropped and knows() turns false, so the answer
    // falls back to the protocol by itself.
    if (sway_ && sway_->knows()) {
        return sway_->showsFullscreen(output.area);
    }
    return toplevels_.fullscreenOn(output.output);
}

void WaylandConnection::removed(std::uint32_t name) {
    // The registry gives only a number for what went. A number that belongs to no output finds
    // nothing, and the removal of such a global is ignored.
    if (const WaylandOutputs::Output* output = outputs_.find(name)) {
        // No window of another program is on it any more, whatever it said before it went.
        toplevels_.outputRemoved(output->output);
        // Has to come last, since it frees the Output that `output` points to.
        outputs_.remove(name);
    }
}

void WaylandConnection::dispatch() {
    if (lost_) {
        return;
    }
    // libwayland refuses to prepare a read while events are queued, so they are dispatched until
    // the queue is empty.
    while (wl_display_prepare_read(display_.get()) != 0) {
        if (failed(wl_display_dispatch_pending(display_.get()))) {
            return;
        }
    }
    // Reading only moves events from the socket into the queue; the second call runs their
    // handlers. The read also ends the one announced by prepare_read, even if it fails.
    if (failed(wl_display_read_events(display_.get())) ||
        failed(wl_display_dispatch_pending(display_.get()))) {
        return;
    }
    flush();
}

void WaylandConnection::flush() {
    // A full socket (EAGAIN) only waits for the compositor to read; anything else ends it.
    if (!lost_ && wl_display_flush(display_.get()) < 0 && errno != EAGAIN) {
        lose();
    }
}

bool WaylandConnection::failed(int result) {
    // Every fatal error, the compositor's or the socket's, is kept as the display's error;
    // past it no call does anything but fail again, and the socket stays readable at its end,
    // so the loop would only spin.
    if (lost_ || result < 0 || wl_display_get_error(display_.get()) != 0) {
        lose();
        return true;
    }
    return false;
}

void WaylandConnection::lose() {
    if (lost_) {
        return;
    }
    // Set before the signal, so that a slot calling flush or activate finds the connection already
    // lost and does nothing.
    lost_ = true;
    // Only disabled, not destroyed, because this may run inside the notifier's own signal by way
    // of dispatch.
    notifier_->setEnabled(false);
    emit lost();
}

}  // namespace pelmor
