// Whether the displays named by the environment answer, and what a Wayland one offers.
#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/wayland/desktop_path.h"

namespace pelmor {

namespace {

// Finds out which display servers answer by connecting to each and hanging up again. A variable
// that is set but empty counts as unset, and no connection is tried then. The Wayland probe makes
// one roundtrip, during which the registry listener raises a flag if the layer shell is announced;
// the X11 probe needs only the connection's error state.
bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

void noteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) {
        *static_cast<bool*>(data) = true;
    }
}

void forgetGlobal(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kProbeListener{noteGlobal, forgetGlobal};

}  // namespace

WaylandReach probeWaylandDisplay() {
    // Only a display the environment names: libwayland would otherwise try "wayland-0".
    if (!named("WAYLAND_DISPLAY")) {
        return WaylandReach::None;
    }
    std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display(
        wl_display_connect(nullptr), &wl_display_disconnect);
    if (!display) {
        return WaylandReach::None;
    }
    bool layerShell = false;
    wl_registry* registry = wl_display_get_registry(display.get());
    // The globals are announced while the roundtrip dispatches events, so the listener has to be
    // in place before it, and layerShell means something only after it.
    wl_registry_add_listener(registry, &kProbeListener, &layerShell);
    const bool answered = wl_display_roundtrip(display.get()) >= 0;
    wl_registry_destroy(registry);
    if (!answered) {
        return WaylandReach::None;
    }
    return layerShell ? WaylandReach::LayerShell : WaylandReach::Plain;
}

bool probeX11Display() {
    if (!named("DISPLAY")) {
        return false;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect() does not return null on failure: it returns a connection in an error state,
    // which still has to be disconnected.
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

}  // namespace pelmor
