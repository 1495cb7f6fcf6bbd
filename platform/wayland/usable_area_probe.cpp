// A layer surface anchored to all four edges without a size is given what the exclusive zones
// of the others leave; without a buffer it is never mapped, so it covers and takes nothing.
#include "platform/wayland/usable_area_probe.h"

#include <wayland-client.h>

#include <utility>

#include "platform/wayland/wayland_connection.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace pelmor {

// Measures the free part of an output by putting an unmapped background layer surface on it and
// keeping the size the compositor configures. A call to watch replaces any earlier surface and
// sends the request; the answer comes later through the listener to configured, which stores it
// and runs the callback. Until then, and after stop or a closed event, size_ is empty. The
// callbacks receive the probe itself as their data, so it must stay at one address while a surface
// exists.
void destroyLayerSurface(zwlr_layer_surface_v1*& layer, wl_surface*& surface) {
    // The role object goes before the surface it was made from. Nulling both pointers makes a
    // second call harmless, as when stop runs again from the destructor.
    if (layer) {
        zwlr_layer_surface_v1_destroy(layer);
        layer = nullptr;
    }
    if (surface) {
        wl_surface_destroy(surface);
        surface = nullptr;
    }
}

struct ProbeListeners {
    static UsableAreaProbe& of(void* data) { return *static_cast<UsableAreaProbe*>(data); }
    static void configure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial,
                          std::uint32_t width, std::uint32_t height) {
        of(data).configured(serial, width, height);
    }
    static void closed(void* data, zwlr_layer_surface_v1*) {
        of(data).size_.reset();  // its output went: asked again with the window's next one
    }
    static constexpr zwlr_layer_surface_v1_listener kLayer{configure, closed};
};

UsableAreaProbe::UsableAreaProbe(WaylandConnection& connection, std::function<void()> changed)
    : connection_(connection), changed_(std::move(changed)) {}

UsableAreaProbe::~UsableAreaProbe() {
    stop();
}

void UsableAreaProbe::watch(wl_output* output) {
    stop();
    surface_ = wl_compositor_create_surface(connection_.compositor());
    wl_region* none = wl_compositor_create_region(connection_.compositor());
    // An empty region takes no pointer or touch input, whereas a surface without one set accepts
    // input everywhere.
    wl_surface_set_input_region(surface_, none);
    wl_region_destroy(none);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(connection_.layerShell(), surface_, output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
                                                   "pelmor-probe");
    zwlr_layer_surface_v1_add_listener(layer_, &ProbeListeners::kLayer, this);
    zwlr_layer_surface_v1_set_anchor(
        layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_size(layer_, 0, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, 0);  // kept clear of the others' zones
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // Layer-shell answers this first commit, made without a buffer, with a configure event
    // carrying the size.
    wl_surface_commit(surface_);
    connection_.flush();
}

void UsableAreaProbe::stop() {
    size_.reset();
    destroyLayerSurface(layer_, surface_);
}

void UsableAreaProbe::configured(std::uint32_t serial, std::uint32_t width,
                                 std::uint32_t height) {
    zwlr_layer_surface_v1_ack_configure(layer_, serial);
    // Stored before the callback runs, so that size() already gives the new value there. A
    // 1920x1080 output with a 30-pixel bar along its top gives 1920x1050.
    size_ = UsableSize{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    if (changed_) {
        changed_();
    }
}

}  // namespace pelmor
