// The popup menu of the layer-shell window: Qt's QMenu, painted into a popup surface that the
// compositor keeps beside the window and closes on a click elsewhere.
#pragma once

#include <QMenu>
#include <QPoint>
#include <QPointF>
#include <QTimer>
#include <cstdint>

#include "platform/wayland/layer_popup_surface.h"

struct wl_surface;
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
    bool isOpen() const { return popup_.isOpen(); }
    bool owns(const wl_surface* surface) const { return popup_.owns(surface); }

    void pointerMoved(QPointF at);
    void pointerLeft();
    void pointerButton(bool pressed);
    // Escape, the arrows, Enter, or an item's underlined letter.
    void keyPressed(std::uint32_t key, char32_t character);

private:
    void select(QAction* action);
    void step(int direction);
    void chooseActive();
    // The item whose underlined letter (its "&A") is `character`, if any.
    QAction* itemFor(char32_t character) const;

    QMenu& menu_;
    LayerPopupSurface popup_;
    bool armed_ = false;  // a choice made with the button that opened the menu is taken
};

}  // namespace pelmor
