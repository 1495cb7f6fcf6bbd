// Which layer, and when: below the windows with always-on-top off; else above them, and above
// the panels while over one, unless a fullscreen window is on its output (layerFor). A layer
// shell before set_layer cannot change a surface's layer: it is made again on the new one.
#include "platform/wayland/window_surface.h"

#include <wayland-client.h>

#include "monitor/main_form.h"
#include "platform/qt/qt_application.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace pelmor {

namespace {

constexpr char kNamespace[] = "pelmor";

std::uint32_t protocolLayer(Layer layer) {
    switch (layer) {
        case Layer::Bottom:
            return ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
        case Layer::Overlay:
            return ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
        case Layer::Top:
            break;
    }
    return ZWLR_LAYER_SHELL_V1_LAYER_TOP;
}

}  // namespace

struct WindowSurfaceListeners {
    static WindowSurface& of(void* data) { return *static_cast<WindowSurface*>(data); }
    static void configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                          std::uint32_t, std::uint32_t) {
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        of(data).configured_ = true;
        of(data).redraw();
    }
    static void closed(void* data, zwlr_layer_surface_v1*) {
        // The compositor took the surface away (its output went, or it refuses it).
        of(data).closed();
    }
    static void enter(void* data, wl_surface*, wl_output*) { of(data).update(); }
    static void leave(void*, wl_surface*, wl_output*) {}

    static constexpr zwlr_layer_surface_v1_listener kLayer{configure, closed};
    // Named members: newer libwayland adds the events of later surface versions, which the
    // version bound never sends; they stay empty.
    static constexpr wl_surface_listener kSurface = [] {
        wl_surface_listener listener{};
        listener.enter = enter;
        listener.leave = leave;
        return listener;
    }();
};

WindowSurface::WindowSurface(WaylandConnection& connection, std::function<void(QPainter&)> paint,
                             std::function<void()> going)
    : connection_(connection),
      paint_(std::move(paint)),
      going_(std::move(going)),
      usable_(connection, [this] { settle(wish_); }) {
    recreateTimer_.setSingleShot(true);
    QObject::connect(&recreateTimer_, &QTimer::timeout, [this] { settle(wish_); });
    redrawTimer_.setSingleShot(true);
    redrawTimer_.setInterval(0);
    QObject::connect(&redrawTimer_, &QTimer::timeout, [this] { redraw(); });
    buffers_.setFreed([this] {
        if (redrawBehind_) {
            update();
        }
    });
}

WindowSurface::~WindowSurface() {
    settle({});
}

void WindowSurface::settle(const Wish& wish) {
    wish_ = wish;
    const WaylandOutputs& outputs = connection_.outputs();
    if (probed_ && !outputs.holds(probed_)) {
        usable_.stop();  // its output went
        probed_ = nullptr;
    }
    if (!wish_.shown) {
        destroy();
        usable_.stop();
        probed_ = nullptr;
        return;
    }
    const WaylandOutputs::Output* target = outputs.holding(wish_.position);
    if (!target || givenUp_ || recreateTimer_.isActive()) {
        destroy();  // placed once an output appears, or the pause is over
        return;
    }
    if (layer_ && !outputs.holds(output_)) {
        destroy();  // gone with its output
    }
    if (layer_ && !wish_.dragged) {
        const bool elsewhere = target != output_;
        const bool layerFixed =
            layerOn(*output_) != shownLayer_ &&
            connection_.layerShellVersion() < ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION;
        if (elsewhere || layerFixed) {
            destroy();
        }
    }
    if (!layer_) {
        create(*target);
        return;
    }
    // In place: moved on its output (while dragged, also past its edge), onto or off a panel.
    bool changed = false;
    const Margins margins = marginsOn(wish_.position, output_->area);
    if (margins.left != shownMargins_.left || margins.top != shownMargins_.top) {
        shownMargins_ = margins;
        zwlr_layer_surface_v1_set_margin(layer_, margins.top, 0, 0, margins.left);
        changed = true;
    }
    if (const Layer layer = layerOn(*output_);
        layer != shownLayer_ &&
        connection_.layerShellVersion() >= ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION) {
        shownLayer_ = layer;
        zwlr_layer_surface_v1_set_layer(layer_, protocolLayer(layer));
        changed = true;
    }
    if (changed) {
        wl_surface_commit(surface_);
        connection_.flush();
    }
}

void WindowSurface::outputsChanged() {
    // A new reason to make a surface: for one given up on, never placed for want of an output,
    // or gone with its output, the count of closes starts again.
    const bool outputGone = layer_ && !connection_.outputs().holds(output_);
    if (givenUp_ || outputGone || (!layer_ && !recreateTimer_.isActive())) {
        recreation_.reset();
        givenUp_ = false;
    }
    settle(wish_);
    update();  // its output may have changed its scale
}

Layer WindowSurface::layerOn(const WaylandOutputs::Output& output) const {
    const std::optional<UsableSize> usable = probed_ == &output ? usable_.size() : std::nullopt;
    const bool overPanel = usable && overReservedBand(wish_.position, kMainClientWidth,
                                                      kMainClientHeight, output.area, *usable);
    return layerFor(wish_.topmost, overPanel, connection_.seesFullscreen(),
                    connection_.showsFullscreen(output));
}

void WindowSurface::create(const WaylandOutputs::Output& output) {
    // What the panels leave of this output, to know when the window lies over one; a surface
    // made again on the same output keeps what it learnt.
    if (probed_ != &output) {
        probed_ = &output;
        usable_.watch(output.output);
    }
    age_.start();
    output_ = &output;
    surface_ = wl_compositor_create_surface(connection_.compositor());
    wl_surface_add_listener(surface_, &WindowSurfaceListeners::kSurface, this);
    shownLayer_ = layerOn(output);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(
        connection_.layerShell(), surface_, output.output, protocolLayer(shownLayer_), kNamespace);
    zwlr_layer_surface_v1_add_listener(layer_, &WindowSurfaceListeners::kLayer, this);
    zwlr_layer_surface_v1_set_size(layer_, kMainClientWidth, kMainClientHeight);
    zwlr_layer_surface_v1_set_anchor(
        layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // Placed from the output's edge, not pushed aside by panels: margins are screen positions.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    shownMargins_ = marginsOn(wish_.position, output.area);
    zwlr_layer_surface_v1_set_margin(layer_, shownMargins_.top, 0, 0, shownMargins_.left);
    configured_ = false;
    wl_surface_commit(surface_);
    connection_.flush();
}

void WindowSurface::destroy() {
    if (!surface_ && !layer_) {
        return;
    }
    // Its popups first: a popup must not outlive its parent.
    if (going_) {
        going_();
    }
    destroyLayerSurface(layer_, surface_);
    output_ = nullptr;
    configured_ = false;
    redrawBehind_ = false;
    redrawTimer_.stop();
    buffers_.clear();  // a new surface starts with free buffers
    connection_.flush();
}

void WindowSurface::closed() {
    const auto lived = std::chrono::milliseconds(age_.isValid() ? age_.elapsed() : 0);
    // Nothing more is shown on a closed surface: it goes at once, its successor after a pause.
    destroy();
    const std::optional<SurfaceRecreation::Duration> pause = recreation_.closed(lived);
    if (!pause) {
        reportProblem(
            "the compositor keeps closing the window's surface: it is not made again until "
            "the monitors change");
        givenUp_ = true;
        return;
    }
    recreateTimer_.start(static_cast<int>(pause->count()));
}

void WindowSurface::update() {
    if (!redrawTimer_.isActive()) {
        redrawTimer_.start();
    }
}

int WindowSurface::scale() const {
    return output_ ? output_->scale : 1;
}

void WindowSurface::redraw() {
    if (!surface_ || !configured_) {
        return;
    }
    const QSize size(kMainClientWidth, kMainClientHeight);
    // Both buffers still shown: again as soon as one is free.
    redrawBehind_ = !presentOnSurface(surface_, connection_.shm(), buffers_, size, scale(), paint_);
    connection_.flush();
}

}  // namespace pelmor
