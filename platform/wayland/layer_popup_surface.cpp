// An xdg popup made the layer surface's child through the layer shell.
#include "platform/wayland/layer_popup_surface.h"

#include <wayland-client.h>

#include <QTimer>
#include <utility>

#include "platform/wayland/wayland_connection.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace pelmor {

// Keeps at most one xdg popup as a child of a layer surface and paints it through the owner's
// callback. open() only creates the objects; the first update() commits without content, the
// compositor answers with a configure, and acknowledging that leads to the first picture. If a
// picture cannot be presented, behind_ stays set and the next freed buffer starts a redraw. When
// the compositor ends the popup, a timer leads to dismiss(), which also tells the owner; a plain
// close() does not.
struct PopupListeners {
    static LayerPopupSurface& of(void* data) { return *static_cast<LayerPopupSurface*>(data); }
    static void surfaceConfigure(void* data, xdg_surface*, std::uint32_t serial) {
        of(data).configured(serial);
    }
    static void popupConfigure(void*, xdg_popup*, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t) {}
    static void popupDone(void* data, xdg_popup*) {
        // Closed after this event's dispatch, unless closed or opened anew before.
        of(data).closing_.start();
    }
    static void repositioned(void*, xdg_popup*, std::uint32_t) {}

    static constexpr xdg_surface_listener kSurface{surfaceConfigure};
    static constexpr xdg_popup_listener kPopup{popupConfigure, popupDone, repositioned};
};

LayerPopupSurface::LayerPopupSurface(WaylandConnection& connection,
                                     std::function<void(QPainter&)> paint,
                                     std::function<void()> done)
    : connection_(connection), paint_(std::move(paint)), done_(std::move(done)) {
    redraw_.setSingleShot(true);
    // With an interval of 0 the timeout comes from the event loop, not from within the callback
    // that started it, and several starts before it fires make one redraw.
    redraw_.setInterval(0);
    QObject::connect(&redraw_, &QTimer::timeout, [this] { update(); });
    closing_.setSingleShot(true);
    closing_.setInterval(0);
    QObject::connect(&closing_, &QTimer::timeout, [this] { dismiss(); });
    buffers_.setFreed([this] {
        if (behind_) {
            redraw_.start();
        }
    });
}

LayerPopupSurface::~LayerPopupSurface() {
    close();
}

void LayerPopupSurface::open(zwlr_layer_surface_v1* parent, QSize size, const Placement& placement,
                             int scale) {
    close();
    size_ = size;
    scale_ = scale;
    surface_ = wl_compositor_create_surface(connection_.compositor());
    if (!placement.input) {
        wl_region* none = wl_compositor_create_region(connection_.compositor());
        // An empty input region lets the pointer through to what lies below. The compositor copies
        // the region, so it can be destroyed right away.
        wl_surface_set_input_region(surface_, none);
        wl_region_destroy(none);
    }
    xdgSurface_ = xdg_wm_base_get_xdg_surface(connection_.wmBase(), surface_);
    xdg_surface_add_listener(xdgSurface_, &PopupListeners::kSurface, this);
    xdg_positioner* positioner = xdg_wm_base_create_positioner(connection_.wmBase());
    xdg_positioner_set_size(positioner, size.width(), size.height());
    // The anchor rectangle may not be empty, hence 1 by 1. With the top-left anchor and gravity to
    // the bottom right, `at` (10, 20) and offset (0, 5) put the popup's top-left corner at (10,
    // 25), unless the adjustment moves it.
    xdg_positioner_set_anchor_rect(positioner, placement.at.x(), placement.at.y(), 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_offset(positioner, placement.offset.x(), placement.offset.y());
    xdg_positioner_set_constraint_adjustment(positioner, placement.adjustment);
    // Created without a parent, which the layer shell supplies through get_popup() below. That has
    // to happen before the popup's first commit, so open() leaves the commit to update().
    popup_ = xdg_surface_get_popup(xdgSurface_, nullptr, positioner);
    xdg_positioner_destroy(positioner);
    xdg_popup_add_listener(popup_, &PopupListeners::kPopup, this);
    zwlr_layer_surface_v1_get_popup(parent, popup_);
    configured_ = false;
}

void LayerPopupSurface::grab(std::uint32_t serial) {
    if (popup_ && connection_.seat().seat()) {
        xdg_popup_grab(popup_, connection_.seat().seat(), serial);
    }
}

void LayerPopupSurface::close() {
    // Stopped even if no popup is open, and open() calls this first, so a timeout left from one
    // popup cannot repaint or dismiss the next.
    redraw_.stop();
    closing_.stop();
    behind_ = false;
    shown_ = false;
    if (!surface_) {
        return;
    }
    // xdg-shell requires this order: the popup before its xdg_surface, and that before the
    // wl_surface.
    xdg_popup_destroy(popup_);
    xdg_surface_destroy(xdgSurface_);
    wl_surface_destroy(surface_);
    popup_ = nullptr;
    xdgSurface_ = nullptr;
    surface_ = nullptr;
    // The next popup starts with two free buffers, so it shows at its first configure.
    buffers_.clear();
    connection_.flush();
}

void LayerPopupSurface::dismiss() {
    // Closed first, so surface_ is already null when the callback runs, and a popup opened from
    // there is not torn down afterwards.
    close();
    if (done_) {
        done_();
    }
}

void LayerPopupSurface::configured(std::uint32_t serial) {
    // Acknowledged before update() commits a picture: attaching a buffer before the first
    // configure is acknowledged is a protocol error.
    xdg_surface_ack_configure(xdgSurface_, serial);
    configured_ = true;
    update();
}

void LayerPopupSurface::update() {
    if (!surface_) {
        return;
    }
    if (!configured_) {
        // The first commit, without content, asks the compositor to configure the popup.
        wl_surface_commit(surface_);
        connection_.flush();
        return;
    }
    // Set anew on each try, so freed buffers keep starting redraws until one succeeds. Once a
    // picture has been shown, a failed try leaves the popup open with its earlier content.
    behind_ = !presentOnSurface(surface_, connection_.shm(), buffers_, size_, scale_, paint_);
    connection_.flush();
    if (!behind_) {
        shown_ = true;
    } else if (!shown_) {
        // Not even a first picture (no memory for it): a popup that cannot be seen takes no
        // pointer or keyboard.
        dismiss();
    }
}

}  // namespace pelmor
