// A popup surface beside the layer-shell window (the menu, the tooltip): placed by the
// compositor next to a point of the window, kept on the screen, painted with Qt.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "platform/wayland/shm_buffer.h"

struct wl_surface;
struct xdg_surface;
struct xdg_popup;
struct zwlr_layer_surface_v1;

namespace pelmor {

class WaylandConnection;

class LayerPopupSurface {
public:
    // `paint` draws the content at its logical size; `done` runs once the compositor has
    // closed the popup (a click elsewhere), after the event's dispatch, or once it could not
    // be shown. Neither runs after the popup was closed or destroyed.
    LayerPopupSurface(WaylandConnection& connection, std::function<void(QPainter&)> paint,
                      std::function<void()> done);
    ~LayerPopupSurface();
    LayerPopupSurface(const LayerPopupSurface&) = delete;
    LayerPopupSurface& operator=(const LayerPopupSurface&) = delete;

    struct Placement {
        QPoint at;                 // in the parent surface
        QPoint offset;             // of the popup's corner from `at`
        std::uint32_t adjustment;  // how the compositor may move it to keep it on the screen
        bool input;                // whether the pointer can reach it
    };
    void open(zwlr_layer_surface_v1* parent, QSize size, const Placement& placement, int scale);
    // Takes the pointer and the keyboard for the popup, for the press with `serial`.
    void grab(std::uint32_t serial);
    void close();
    bool isOpen() const { return surface_ != nullptr; }
    bool owns(const wl_surface* surface) const { return surface && surface == surface_; }
    // Paints the content again, as soon as a buffer is free.
    void update();

private:
    friend struct PopupListeners;
    void configured(std::uint32_t serial);
    // Closes the popup and tells its owner so.
    void dismiss();

    WaylandConnection& connection_;
    std::function<void(QPainter&)> paint_;
    std::function<void()> done_;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_popup* popup_ = nullptr;
    QSize size_;
    int scale_ = 1;
    bool configured_ = false;
    bool shown_ = false;
    bool behind_ = false;  // a picture waits for a free buffer
    ShmBufferPair buffers_;
    // The popup's own deferred work: stopped when it closes, gone with it.
    QTimer redraw_;
    QTimer closing_;
};

}  // namespace pelmor
