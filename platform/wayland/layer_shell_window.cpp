// The window's input becomes handler calls, handler effects become its picture and its place;
// its surface's life is the WindowSurface's.
#include "platform/wayland/layer_shell_window.h"

#include <linux/input-event-codes.h>

#include <QApplication>
#include <QStyleHints>
#include <QWidget>
#include <cmath>

#include "monitor/Main.h"
#include "monitor/main_form.h"
#include "platform/qt/qt_about_dialog.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/window_activation.h"

namespace pelmor {

LayerShellWindow::LayerShellWindow(std::unique_ptr<WaylandConnection> connection, QMenu& popupMenu)
    : connection_(std::move(connection)),
      menu_(*connection_, popupMenu),
      tooltip_(*connection_),
      surface_(
          *connection_, [this](QPainter& painter) { paintMainForm(painter, look_); },
          [this] { surfaceGoing(); }) {
    look_.graph = QImage(kGraphRect.width, kGraphRect.height, QImage::Format_RGB32);
    look_.graph.fill(Qt::white);
    connection_->seat().setInputSink(this);
    connect(connection_.get(), &WaylandConnection::outputsChanged, this,
            [this] { surface_.outputsChanged(); });
    connect(connection_.get(), &WaylandConnection::fullscreenChanged, this,
            &LayerShellWindow::settle);
    // Without the compositor there is no window: the program closes the ordinary way.
    connect(connection_.get(), &WaylandConnection::lost, this, &LayerShellWindow::close);
}

LayerShellWindow::~LayerShellWindow() {
    visible_ = false;
    settle();
    connection_->seat().setInputSink(nullptr);
}

std::vector<ScreenRect> LayerShellWindow::monitors() const {
    std::vector<ScreenRect> monitors;
    for (const OutputArea& area : connection_->outputs().areas()) {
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
    surface_.update();
}

void LayerShellWindow::setStripColor(CaptionColor color) {
    look_.stripBrush = captionColor(color);
    look_.stripPen = look_.stripBrush;
    surface_.update();
}

void LayerShellWindow::showGraph(const Canvas& surface) {
    look_.graph = graphImage(surface);
    surface_.update();
}

void LayerShellWindow::setTopmost(bool topmost) {
    topmost_ = topmost;
    settle();
}

void LayerShellWindow::moveTo(WindowPosition position) {
    position_ = position;
    settle();
}

void LayerShellWindow::setVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    visible_ = visible;
    settle();
    if (TfrmMain* frm = driver_.frm(); visible_ && frm) {
        frm->FormShow();
    }
}

WindowSurface::Wish LayerShellWindow::wish() const {
    return {visible_, position_, topmost_, drag_.active()};
}

void LayerShellWindow::settle() {
    surface_.settle(wish());
}

void LayerShellWindow::surfaceGoing() {
    menu_.close();
    tooltip_.hide();
    drag_.cancel();
    pointerSurface_ = nullptr;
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

void LayerShellWindow::forceForeground() {
    const QString token = takeActivationToken();
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        activateWithToken(*dialog, token);
    } else {
        connection_->activate(token.toStdString(), surface_.surface());
    }
}

bool LayerShellWindow::heldByDialog() {
    return QApplication::activeModalWidget() != nullptr;
}

void LayerShellWindow::pointerEntered(wl_surface* surface, std::uint32_t serial, QPointF at) {
    pointerSurface_ = surface;
    connection_->seat().showArrowCursor(serial, surface_.scale());
    pointerMoved(at);
}

void LayerShellWindow::pointerLeft(wl_surface* surface) {
    if (menu_.owns(surface)) {
        menu_.pointerLeft();
    }
    if (surface == surface_.surface()) {
        tooltip_.hide();
        // No popup of the program's takes input during a drag: the pointer is another's now.
        drag_.pointerLost();
    }
    if (pointerSurface_ == surface) {
        pointerSurface_ = nullptr;
    }
}

void LayerShellWindow::pointerMoved(QPointF at) {
    const bool overWindow = pointerSurface_ && pointerSurface_ == surface_.surface();
    if (menu_.owns(pointerSurface_)) {
        menu_.pointerMoved(at);
    } else if (drag_.active()) {
        // Without relative motion, the drag follows the pointer where it is over the window,
        // which is where the window was put last.
        const std::optional<LayoutPoint> was = drag_.pointer();
        if (overWindow && !connection_->seat().tellsRelativeMotion()) {
            pointerMovedBy(position_.left + at.x() - was->x, position_.top + at.y() - was->y);
        }
    } else {
        pointerAt_ = at;
        if (overWindow && !menu_.isOpen()) {
            tooltip_.pointerRestsAt(surface_.layer(), at.toPoint(), surface_.scale());
        }
    }
}

void LayerShellWindow::pointerMovedBy(double dx, double dy) {
    const std::vector<OutputArea> areas = connection_->outputs().areas();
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
    if (pointerSurface_ && pointerSurface_ == surface_.surface() && !heldByDialog()) {
        windowButton(serial, time, button, pressed);
    }
}

void LayerShellWindow::dragEnded(LayoutPoint pointer) {
    // Where the pointer is over the window: the compositor's own idea lags behind the moves
    // until the pointer moves again.
    pointerAt_ = {pointer.x - position_.left, pointer.y - position_.top};
    settle();  // onto the output that holds it now, if that is another
}

void LayerShellWindow::windowButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                                    bool pressed) {
    if (!pressed) {
        return;
    }
    tooltip_.hide();
    const int x = static_cast<int>(std::floor(pointerAt_.x()));
    if (button == BTN_LEFT && TfrmMain::WMNCHitTest(x) == HitTest::Caption) {
        if (TfrmMain* frm = driver_.frm()) {
            frm->WindowDragStarted();
        }
        drag_.start(position_,
                    LayoutPoint{position_.left + pointerAt_.x(), position_.top + pointerAt_.y()});
        click_.forget();
        return;
    }
    if (button == BTN_RIGHT) {
        menu_.open(surface_.layer(), pointerAt_.toPoint(), serial, surface_.scale());
        return;
    }
    // Image1's double click is the left button's alone.
    const bool onGraph = isGraphDoubleClick(x, static_cast<int>(std::floor(pointerAt_.y())));
    TfrmMain* frm = driver_.frm();
    const QStyleHints* hints = QGuiApplication::styleHints();
    const DoubleClick::Limits limits{
        static_cast<std::uint32_t>(hints->mouseDoubleClickInterval()),
        static_cast<double>(hints->mouseDoubleClickDistance())};
    if (button == BTN_LEFT && click_.press(time, pointerAt_.x(), pointerAt_.y(), limits) &&
        onGraph && frm) {
        QTimer::singleShot(0, this, [frm] { frm->Image1DblClick(); });
    }
}

void LayerShellWindow::keyPressed(std::uint32_t key, char32_t character) {
    if (menu_.isOpen()) {
        menu_.keyPressed(key, character);
    }
}

}  // namespace pelmor
