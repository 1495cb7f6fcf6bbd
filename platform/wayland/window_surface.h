// The main window's layer surface through its life: made on the output that holds the window,
// on the layer it belongs on, moved by margins, lost when the compositor closes it or its
// output goes, and made again. Everything that makes or destroys it goes through `settle`.
#pragma once

#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

#include "monitor/window_ops.h"
#include "platform/wayland/layer_placement.h"
#include "platform/wayland/shm_buffer.h"
#include "platform/wayland/surface_recreation.h"
#include "platform/wayland/usable_area_probe.h"
#include "platform/wayland/wayland_connection.h"

struct wl_surface;
struct zwlr_layer_surface_v1;

namespace pelmor {

class WindowSurface {
public:
    // What the window asks of its surface.
    struct Wish {
        bool shown = false;
        WindowPosition position{0, 0};
        bool topmost = true;
        // While dragged, the surface stays on its output and is not made again; once let go it
        // goes where it belongs.
        bool dragged = false;
    };

    // `paint` draws the window; `going` runs before the surface is destroyed, for whatever
    // lives on it (its popups, a drag).
    WindowSurface(WaylandConnection& connection, std::function<void(QPainter&)> paint,
                  std::function<void()> going);
    ~WindowSurface();
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    // The one way in: brings the surface in line with `wish` and with what the compositor
    // said: none while hidden, while its next making waits, or without outputs; else one on
    // the output that holds the position, on its layer, made again where it cannot follow.
    void settle(const Wish& wish);
    // The outputs changed: a surface given up on may be made again.
    void outputsChanged();
    // Paints the window again, soon.
    void update();

    wl_surface* surface() const { return surface_; }
    zwlr_layer_surface_v1* layer() const { return layer_; }
    // The scale of its output's pictures.
    int scale() const;

private:
    friend struct WindowSurfaceListeners;
    void create(const WaylandOutputs::Output& output);
    void destroy();
    void closed();
    Layer layerOn(const WaylandOutputs::Output& output) const;
    void redraw();

    WaylandConnection& connection_;
    std::function<void(QPainter&)> paint_;
    std::function<void()> going_;
    Wish wish_;

    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    const WaylandOutputs::Output* output_ = nullptr;
    Layer shownLayer_ = Layer::Top;
    Margins shownMargins_{0, 0};
    bool configured_ = false;
    QElapsedTimer age_;

    // What the panels leave of an output: kept across surfaces on the same output.
    UsableAreaProbe usable_;
    const WaylandOutputs::Output* probed_ = nullptr;

    SurfaceRecreation recreation_;
    QTimer recreateTimer_;
    bool givenUp_ = false;  // until the outputs change

    ShmBufferPair buffers_;
    QTimer redrawTimer_;
    bool redrawBehind_ = false;  // a picture waits for a free buffer
};

}  // namespace pelmor
