// Events of the layer surface become handler calls; handler effects become its picture.
#include "platform/wayland/layer_shell_window.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <QApplication>
#include <QStyleHints>
#include <QWidget>
#include <cmath>

#include "monitor/Main.h"
#include "monitor/main_form.h"
#include "platform/qt/qt_about_dialog.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_main_window.h"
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

struct LayerListeners {
    static LayerShellWindow& of(void* data) { return *static_cast<LayerShellWindow*>(data); }
    static void configure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t,
                          std::uint32_t) {
        of(data).configured(serial);
    }
    static void closed(void* data, zwlr_layer_surface_v1*) {
        // The compositor took the surface away (its output went, or it refuses it).
        of(data).surfaceClosed(of(data).generation_);
    }
    static void enter(void* data, wl_surface*, wl_output*) { of(data).scheduleRedraw(); }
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

LayerShellWindow::LayerShellWindow(std::unique_ptr<WaylandConnection> connection, QMenu& popupMenu)
    : connection_(std::move(connection)),
      menu_(*connection_, popupMenu),
      tooltip_(*connection_),
      usable_(*connection_, [this] { applyLayer(); }) {
    look_.graph = QImage(kGraphRect.width, kGraphRect.height, QImage::Format_RGB32);
    look_.graph.fill(Qt::white);
    redrawTimer_.setSingleShot(true);
    redrawTimer_.setInterval(0);
    connect(&redrawTimer_, &QTimer::timeout, this, &LayerShellWindow::redraw);
    recreateTimer_.setSingleShot(true);
    connect(&recreateTimer_, &QTimer::timeout, this, &LayerShellWindow::recreateSurface);
    buffers_.setFreed([this] {
        if (redrawBehind_) {
            scheduleRedraw();
        }
    });
    connection_->setInputSink(this);
    connect(connection_.get(), &WaylandConnection::outputsChanged, this,
            &LayerShellWindow::placeOnOutputs);
    connect(connection_.get(), &WaylandConnection::fullscreenChanged, this,
            &LayerShellWindow::applyLayer);
    // Without the compositor there is no window: the program closes the ordinary way.
    connect(connection_.get(), &WaylandConnection::lost, this, &LayerShellWindow::close);
}

LayerShellWindow::~LayerShellWindow() {
    tooltip_.hide();
    menu_.close();
    destroySurface();
    connection_->setInputSink(nullptr);
}

std::vector<ScreenRect> LayerShellWindow::monitors() const {
    std::vector<ScreenRect> monitors;
    for (const OutputArea& area : connection_->outputAreas()) {
        monitors.push_back({area.x, area.y, area.width, area.height});
    }
    return monitors;
}

void LayerShellWindow::watchMonitors(QTimer& lookAgain) const {
    // Qt's screens can differ from the outputs (a Qt scale factor) and change at other times.
    connect(connection_.get(), &WaylandConnection::outputsChanged, &lookAgain,
            qOverload<>(&QTimer::start));
}

void LayerShellWindow::setHint(std::string_view text) {
    tooltip_.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void LayerShellWindow::setIndicatorColor(TColor color) {
    look_.indicator = toQColor(color);
    scheduleRedraw();
}

void LayerShellWindow::setStripColor(CaptionColor color) {
    look_.stripBrush = captionColor(color);
    look_.stripPen = look_.stripBrush;
    scheduleRedraw();
}

void LayerShellWindow::showGraph(const Canvas& surface) {
    look_.graph = graphImage(surface);
    scheduleRedraw();
}

void LayerShellWindow::setTopmost(bool topmost) {
    topmost_ = topmost;
    applyLayer();
}

Layer LayerShellWindow::wantedLayer() const {
    const std::optional<UsableSize> usable = usable_.size();
    const bool overPanel =
        output_ && usable &&
        overReservedBand(position_, kMainClientWidth, kMainClientHeight, output_->area, *usable);
    return layerFor(topmost_, overPanel, connection_->seesFullscreen(),
                    output_ && connection_->fullscreenOn(output_->output));
}

void LayerShellWindow::applyLayer() {
    if (!layer_ || wantedLayer() == shownLayer_) {
        return;
    }
    if (connection_->layerShellVersion() >= ZWLR_LAYER_SURFACE_V1_SET_LAYER_SINCE_VERSION) {
        shownLayer_ = wantedLayer();
        zwlr_layer_surface_v1_set_layer(layer_, protocolLayer(shownLayer_));
        wl_surface_commit(surface_);
        connection_->flush();
    } else if (!drag_.active()) {
        const Layer layer = wantedLayer();  // the new surface's probe starts knowing nothing
        destroySurface();
        createSurface(layer);
    }
}

void LayerShellWindow::moveTo(WindowPosition position) {
    position_ = position;
    if (layer_) {
        applyMargins();
    }
}

void LayerShellWindow::setVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    visible_ = visible;
    if (visible_) {
        createSurface();
        if (TfrmMain* frm = driver_.frm()) {
            frm->FormShow();
        }
    } else {
        menu_.close();
        destroySurface();
    }
}

void LayerShellWindow::close() {
    // Every way of closing (menu, signal, session end, the compositor gone) saves once and ends
    // the program.
    driver_.closeRequested();
}

void LayerShellWindow::showModal(TfrmAbout& dialog) {
    // An ordinary window of Qt's own: a layer surface can be no dialog's owner.
    QtAboutDialog box(dialog, nullptr);
    box.exec();
}

void LayerShellWindow::createSurface(std::optional<Layer> layer) {
    // A surface made now, for whatever reason, stands for one that was to come later.
    recreateTimer_.stop();
    const std::vector<OutputArea> areas = connection_->outputAreas();
    if (areas.empty()) {
        return;  // placed once an output appears
    }
    ++generation_;
    age_.start();
    output_ = connection_->outputs()[outputFor(position_, areas)].get();
    surface_ = wl_compositor_create_surface(connection_->compositor());
    wl_surface_add_listener(surface_, &LayerListeners::kSurface, this);
    shownLayer_ = layer.value_or(wantedLayer());
    layer_ = zwlr_layer_shell_v1_get_layer_surface(connection_->layerShell(), surface_,
                                                   output_->output, protocolLayer(shownLayer_),
                                                   kNamespace);
    zwlr_layer_surface_v1_add_listener(layer_, &LayerListeners::kLayer, this);
    zwlr_layer_surface_v1_set_size(layer_, kMainClientWidth, kMainClientHeight);
    zwlr_layer_surface_v1_set_anchor(
        layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // Placed from the output's edge, not pushed aside by panels: margins are screen positions.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    const Margins margins = marginsOn(position_, output_->area);
    zwlr_layer_surface_v1_set_margin(layer_, margins.top, 0, 0, margins.left);
    configured_ = false;
    wl_surface_commit(surface_);
    // What the panels leave of this output, to know when the window lies over one.
    usable_.watch(output_->output);
    connection_->flush();
}

void LayerShellWindow::destroySurface() {
    drag_.cancel();
    usable_.stop();
    tooltip_.hide();
    destroyLayerSurface(layer_, surface_);
    if (pointerSurface_ && !menu_.owns(pointerSurface_)) {
        pointerSurface_ = nullptr;
    }
    output_ = nullptr;
    configured_ = false;
    redrawBehind_ = false;
    buffers_.clear();  // a new surface starts with free buffers
    connection_->flush();
}

void LayerShellWindow::configured(std::uint32_t serial) {
    zwlr_layer_surface_v1_ack_configure(layer_, serial);
    configured_ = true;
    redraw();
}

void LayerShellWindow::surfaceClosed(std::uint64_t generation) {
    if (generation != generation_ || recreateTimer_.isActive()) {
        return;  // one already replaced, or to be replaced: one new surface per event
    }
    const auto lived = std::chrono::milliseconds(age_.isValid() ? age_.elapsed() : 0);
    const std::optional<SurfaceRecreation::Duration> pause = recreation_.closed(lived);
    if (!pause) {
        reportProblem(
            "the compositor keeps closing the window's surface: it is not made again until "
            "the monitors change");
        // Gone for good until then; never destroyed inside the compositor's own event.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == generation_) {
                destroySurface();
            }
        });
        return;
    }
    recreateTimer_.start(static_cast<int>(pause->count()));
}

void LayerShellWindow::recreateSurface() {
    destroySurface();
    if (visible_) {
        createSurface();
    }
}

void LayerShellWindow::placeOnOutputs() {
    if (!visible_) {
        return;
    }
    // Gone with its output, or never placed for want of one: placed on those there are now.
    const bool lost = output_ && !connection_->holds(output_);
    if (!layer_ || lost) {
        recreation_.reset();
        output_ = nullptr;  // gone: never to be read again
        destroySurface();
        createSurface();
    } else {
        applyMargins();  // its output may have moved, or changed its scale
        scheduleRedraw();
    }
}

void LayerShellWindow::applyMargins() {
    // A position on another output moves the surface there; while dragged, once let go.
    const std::vector<OutputArea> areas = connection_->outputAreas();
    const bool elsewhere =
        areas.empty() || connection_->outputs()[outputFor(position_, areas)].get() != output_;
    if (elsewhere && !drag_.active()) {
        destroySurface();
        createSurface();
        return;
    }
    const Margins margins = marginsOn(position_, output_->area);
    zwlr_layer_surface_v1_set_margin(layer_, margins.top, 0, 0, margins.left);
    wl_surface_commit(surface_);
    connection_->flush();
    applyLayer();  // onto a panel, or off it
}

void LayerShellWindow::scheduleRedraw() {
    if (!redrawTimer_.isActive()) {
        redrawTimer_.start();
    }
}

int LayerShellWindow::scale() const {
    return output_ ? std::max(output_->scale, 1) : 1;
}

void LayerShellWindow::redraw() {
    if (!surface_ || !configured_) {
        return;
    }
    const QSize size(kMainClientWidth, kMainClientHeight);
    // Both buffers still shown: again as soon as one is free.
    redrawBehind_ = !presentOnSurface(surface_, connection_->shm(), buffers_, size, scale(),
                                      [this](QPainter& painter) { paintMainForm(painter, look_); });
    connection_->flush();
}

bool LayerShellWindow::heldByDialog() {
    return QApplication::activeModalWidget() != nullptr;
}

void LayerShellWindow::pointerEntered(wl_surface* surface, std::uint32_t serial, QPointF at) {
    pointerSurface_ = surface;
    connection_->showArrowCursor(serial, scale());
    pointerMoved(at);
}

void LayerShellWindow::pointerLeft(wl_surface* surface) {
    if (menu_.owns(surface)) {
        menu_.pointerLeft();
    }
    if (surface == surface_) {
        tooltip_.hide();
        // No popup of the program's takes input during a drag: the pointer is another's now.
        drag_.pointerLost();
    }
    if (pointerSurface_ == surface) {
        pointerSurface_ = nullptr;
    }
}

void LayerShellWindow::pointerMoved(QPointF at) {
    if (menu_.owns(pointerSurface_)) {
        menu_.pointerMoved(at);
    } else if (!drag_.active()) {
        pointerAt_ = at;
        if (pointerSurface_ == surface_ && layer_ && !menu_.isOpen()) {
            tooltip_.pointerRestsAt(layer_, at.toPoint(), scale());
        }
    }
}

void LayerShellWindow::pointerMovedBy(double dx, double dy) {
    const std::vector<OutputArea> areas = connection_->outputAreas();
    if (const std::optional<WindowPosition> at = drag_.movedBy(dx, dy, areas)) {
        moveTo(*at);
    }
}

void LayerShellWindow::pointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                                     bool pressed) {
    // The drag comes first: no popup ever takes the release that ends it.
    const std::optional<LayoutPoint> dragged = drag_.pointer();
    switch (drag_.button(button == BTN_LEFT, pressed)) {
        case WindowDrag::Step::Swallow:
            return;
        case WindowDrag::Step::End:
            dragEnded(*dragged);
            return;
        case WindowDrag::Step::EndThenDeliver:
            dragEnded(*dragged);
            break;
        case WindowDrag::Step::Deliver:
            break;
    }
    if (menu_.isOpen()) {
        if (menu_.owns(pointerSurface_) || !pressed) {
            menu_.pointerButton(pressed);
            return;
        }
        // A press on the window outside the menu closes it, as a click elsewhere does, and
        // then counts for the window.
        menu_.close();
    }
    if (pointerSurface_ && pointerSurface_ == surface_ && !heldByDialog()) {
        windowButton(serial, time, button, pressed);
    }
}

void LayerShellWindow::dragEnded(LayoutPoint pointer) {
    // Where the pointer is over the window: the compositor's own idea lags behind the moves
    // until the pointer moves again.
    pointerAt_ = {pointer.x - position_.left, pointer.y - position_.top};
    applyMargins();  // onto the output that holds it now, if that is another
}

void LayerShellWindow::windowButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                                    bool pressed) {
    if (!pressed) {
        return;
    }
    tooltip_.hide();
    const int x = static_cast<int>(std::floor(pointerAt_.x()));
    if (button == BTN_LEFT && TfrmMain::WMNCHitTest(x) == HitTest::Caption) {
        drag_.start(position_,
                    LayoutPoint{position_.left + pointerAt_.x(), position_.top + pointerAt_.y()});
        lastClickCounted_ = false;
        return;
    }
    if (button == BTN_RIGHT) {
        menu_.open(layer_, pointerAt_.toPoint(), serial, scale());
        return;
    }
    // Image1's double click is the left button's alone.
    const bool onGraph = isGraphDoubleClick(x, static_cast<int>(std::floor(pointerAt_.y())));
    TfrmMain* frm = driver_.frm();
    if (button == BTN_LEFT && isDoubleClick(time, pointerAt_) && onGraph && frm) {
        QTimer::singleShot(0, this, [frm] { frm->Image1DblClick(); });
    }
}

bool LayerShellWindow::isDoubleClick(std::uint32_t time, QPointF at) {
    const QStyleHints* hints = QGuiApplication::styleHints();
    const QPointF moved = at - lastClickAt_;
    const bool twice =
        lastClickCounted_ &&
        time - lastClickTime_ < static_cast<std::uint32_t>(hints->mouseDoubleClickInterval()) &&
        std::abs(moved.x()) <= hints->mouseDoubleClickDistance() &&
        std::abs(moved.y()) <= hints->mouseDoubleClickDistance();
    // A third press starts a new pair.
    lastClickCounted_ = !twice;
    lastClickTime_ = time;
    lastClickAt_ = at;
    return twice;
}

void LayerShellWindow::keyPressed(std::uint32_t key, char32_t character) {
    if (menu_.isOpen()) {
        menu_.keyPressed(key, character);
    }
}

}  // namespace pelmor
