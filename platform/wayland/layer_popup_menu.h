// The popup menu of the layer-shell window: Qt's QMenu, painted into a popup surface that the
// compositor keeps beside the window and closes on a click elsewhere.
#pragma once

#include <QMenu>
#include <QPoint>
#include <QPointF>
#include <QTimer>
#include <cstdint>

#include "platform/wayland/shm_buffer.h"

struct wl_surface;
struct xdg_surface;
struct xdg_popup;
struct zwlr_layer_surface_v1;

namespace pelmor {

class WaylandConnection;

class LayerPopupMenu {
public:
    LayerPopupMenu(WaylandConnection& connection, QMenu& menu);
    ~LayerPopupMenu();

    // Opens the menu with its top-left corner at `at` in the parent surface, for the press
    // with `serial`; it takes the pointer and the keyboard until it closes.
    void open(zwlr_layer_surface_v1* parent, QPoint at, std::uint32_t serial, int scale);
    void close();
    bool isOpen() const { return surface_ != nullptr; }
    bool owns(wl_surface* surface) const { return surface && surface == surface_; }

    void pointerMoved(QPointF at);
    void pointerLeft();
    void pointerButton(bool pressed);
    void keyPressed(std::uint32_t key);

private:
    friend struct PopupListeners;

    void configured(std::uint32_t serial);
    void select(QAction* action);
    void step(int direction);
    void chooseActive();
    void redraw();

    WaylandConnection& connection_;
    QMenu& menu_;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_popup* popup_ = nullptr;
    bool configured_ = false;
    bool armed_ = false;  // a choice made with the button that opened the menu is taken
    int scale_ = 1;
    ShmBufferPair buffers_;
};

}  // namespace pelmor
