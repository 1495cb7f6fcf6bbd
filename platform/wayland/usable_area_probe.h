// What the panels and bars leave of an output: an empty layer surface that asks for all of it,
// is never shown, and learns its size from the compositor.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/wayland/layer_placement.h"

struct wl_output;
struct wl_surface;
struct zwlr_layer_surface_v1;

namespace pelmor {

class WaylandConnection;

// Destroys a layer surface and its surface, whichever of them there is, and forgets them.
void destroyLayerSurface(zwlr_layer_surface_v1*& layer, wl_surface*& surface);

class UsableAreaProbe {
public:
    // `changed` runs whenever the size is told anew.
    UsableAreaProbe(WaylandConnection& connection, std::function<void()> changed);
    ~UsableAreaProbe();
    UsableAreaProbe(const UsableAreaProbe&) = delete;
    UsableAreaProbe& operator=(const UsableAreaProbe&) = delete;

    // Asks about `output` from now on.
    void watch(wl_output* output);
    void stop();
    // What is left of the output, once the compositor said so.
    std::optional<UsableSize> size() const { return size_; }

private:
    friend struct ProbeListeners;
    void configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height);

    WaylandConnection& connection_;
    std::function<void()> changed_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    std::optional<UsableSize> size_;
};

}  // namespace pelmor
