// The menu as an xdg popup of the layer surface, drawn by QMenu and driven by the pointer.
#include "platform/wayland/layer_popup_menu.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <QPainter>

#include "platform/wayland/wayland_connection.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace pelmor {

struct PopupListeners {
    static LayerPopupMenu& of(void* data) { return *static_cast<LayerPopupMenu*>(data); }
    static void surfaceConfigure(void* data, xdg_surface*, std::uint32_t serial) {
        of(data).configured(serial);
    }
    static void popupConfigure(void*, xdg_popup*, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t) {}
    static void popupDone(void* data, xdg_popup*) {
        // Closed by the compositor, usually for a click elsewhere: after this event's dispatch.
        LayerPopupMenu* menu = &of(data);
        QTimer::singleShot(0, [menu] { menu->close(); });
    }
    static void repositioned(void*, xdg_popup*, std::uint32_t) {}

    static constexpr xdg_surface_listener kSurface{surfaceConfigure};
    static constexpr xdg_popup_listener kPopup{popupConfigure, popupDone, repositioned};
};

LayerPopupMenu::LayerPopupMenu(WaylandConnection& connection, QMenu& menu)
    : connection_(connection), menu_(menu) {}

LayerPopupMenu::~LayerPopupMenu() {
    close();
}

void LayerPopupMenu::open(zwlr_layer_surface_v1* parent, QPoint at, std::uint32_t serial,
                          int scale) {
    close();
    menu_.ensurePolished();
    const QSize size = menu_.sizeHint();
    menu_.resize(size);
    menu_.setActiveAction(nullptr);
    scale_ = scale;
    armed_ = false;

    surface_ = wl_compositor_create_surface(connection_.compositor());
    xdgSurface_ = xdg_wm_base_get_xdg_surface(connection_.wmBase(), surface_);
    xdg_surface_add_listener(xdgSurface_, &PopupListeners::kSurface, this);
    xdg_positioner* positioner = xdg_wm_base_create_positioner(connection_.wmBase());
    xdg_positioner_set_size(positioner, size.width(), size.height());
    xdg_positioner_set_anchor_rect(positioner, at.x(), at.y(), 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    // Kept on the screen as a menu is: slid, or flipped to the other side of the pointer.
    xdg_positioner_set_constraint_adjustment(positioner,
                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
    popup_ = xdg_surface_get_popup(xdgSurface_, nullptr, positioner);
    xdg_positioner_destroy(positioner);
    xdg_popup_add_listener(popup_, &PopupListeners::kPopup, this);
    zwlr_layer_surface_v1_get_popup(parent, popup_);
    if (connection_.seat()) {
        xdg_popup_grab(popup_, connection_.seat(), serial);
    }
    configured_ = false;
    wl_surface_commit(surface_);
    connection_.flush();
}

void LayerPopupMenu::close() {
    if (!surface_) {
        return;
    }
    xdg_popup_destroy(popup_);
    xdg_surface_destroy(xdgSurface_);
    wl_surface_destroy(surface_);
    popup_ = nullptr;
    xdgSurface_ = nullptr;
    surface_ = nullptr;
    menu_.setActiveAction(nullptr);
    connection_.flush();
}

void LayerPopupMenu::configured(std::uint32_t serial) {
    xdg_surface_ack_configure(xdgSurface_, serial);
    configured_ = true;
    redraw();
}

void LayerPopupMenu::pointerMoved(QPointF at) {
    QAction* action = menu_.actionAt(at.toPoint());
    if (action != menu_.activeAction()) {
        armed_ = true;
        select(action);
    }
}

void LayerPopupMenu::pointerLeft() {
    select(nullptr);
}

void LayerPopupMenu::pointerButton(bool pressed) {
    if (pressed) {
        armed_ = true;
        return;
    }
    if (armed_) {
        chooseActive();
    }
}

void LayerPopupMenu::keyPressed(std::uint32_t key) {
    switch (key) {
        case KEY_ESC:
            close();
            break;
        case KEY_UP:
            step(-1);
            break;
        case KEY_DOWN:
            step(1);
            break;
        case KEY_ENTER:
        case KEY_KPENTER:
        case KEY_SPACE:
            chooseActive();
            break;
        default:
            break;
    }
}

void LayerPopupMenu::select(QAction* action) {
    if (action && (action->isSeparator() || !action->isEnabled())) {
        action = nullptr;
    }
    if (action != menu_.activeAction()) {
        menu_.setActiveAction(action);
        redraw();
    }
}

void LayerPopupMenu::step(int direction) {
    const QList<QAction*> actions = menu_.actions();
    const auto count = actions.size();
    qsizetype index = actions.indexOf(menu_.activeAction());
    for (qsizetype tried = 0; tried < count; ++tried) {
        index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
        if (!actions[index]->isSeparator() && actions[index]->isEnabled()) {
            select(actions[index]);
            return;
        }
    }
}

void LayerPopupMenu::chooseActive() {
    QAction* action = menu_.activeAction();
    close();
    if (action) {
        // Run once this event's dispatch is over: a command may open a modal dialog.
        QTimer::singleShot(0, action, [action] { action->trigger(); });
    }
}

void LayerPopupMenu::redraw() {
    if (!surface_ || !configured_) {
        return;
    }
    const QSize size = menu_.size();
    ShmBuffer* buffer = buffers_.next(connection_.shm(), size * scale_);
    if (!buffer) {
        return;
    }
    QImage& image = buffer->image();
    image.setDevicePixelRatio(scale_);
    image.fill(menu_.palette().color(QPalette::Window));
    {
        QPainter painter(&image);
        menu_.render(&painter);
    }
    wl_surface_set_buffer_scale(surface_, scale_);
    wl_surface_attach(surface_, buffer->buffer(), 0, 0);
    wl_surface_damage_buffer(surface_, 0, 0, image.width(), image.height());
    buffer->markBusy();
    wl_surface_commit(surface_);
    connection_.flush();
}

}  // namespace pelmor
