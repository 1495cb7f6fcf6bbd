// Events of the main window become handler calls; handler effects become painting.
#include "platform/qt/qt_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "monitor/Main.h"
#include "monitor/main_form.h"
#include "platform/qt/qt_about_dialog.h"
#include "platform/qt/qt_form_layout.h"
#include "platform/qt/window_activation.h"
#include "platform/qt/x11_window_state.h"
#include "platform/qt/xcb_support.h"
#include "res/texts.h"

namespace pelmor {

namespace {

constexpr QRect kStrip = toQRect(kStripRect);          // spBar
constexpr QRect kGraph = toQRect(kGraphRect);          // Image1
constexpr QRect kIndicator = toQRect(kIndicatorRect);  // spBat

}  // namespace

QColor toQColor(TColor color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QtMainWindow::QtMainWindow(QMenu& popupMenu)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), popupMenu_(popupMenu) {
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    setFixedSize(kMainClientWidth, kMainClientHeight);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_OpaquePaintEvent);
    look_.graph = QImage(kGraph.size(), QImage::Format_RGB32);
    look_.graph.fill(Qt::white);
}

void QtMainWindow::setHint(std::string_view text) {
    const QString hint = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (hint != toolTip()) {
        setToolTip(hint);
    }
}

void QtMainWindow::setIndicatorColor(TColor color) {
    look_.indicator = toQColor(color);
    update(kIndicator);
}

void QtMainWindow::setStripColor(CaptionColor color) {
    look_.stripBrush = captionColor(color);
    look_.stripPen = look_.stripBrush;
    update(kStrip);
}

void QtMainWindow::showGraph(const Canvas& surface) {
    look_.graph = graphImage(surface);
    update(kGraph);
}

void QtMainWindow::setTopmost(bool topmost) {
    topmost_ = topmost;
    if (!keepAbove(*this, topmost)) {
        // Elsewhere changing the flag on the native window keeps it (and its taskbar state);
        // the widget's own flags are only kept in step.
        if (QWindow* handle = windowHandle()) {
            handle->setFlag(Qt::WindowStaysOnTopHint, topmost);
            overrideWindowFlags(handle->flags());
        } else {
            setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
        }
    }
    // The Windows call that sets the flag also activates the window; after the dialog that
    // gives the focus back to the main window.
    if (isVisible()) {
        activateWindow();
    }
}

void QtMainWindow::moveTo(WindowPosition position) {
    move(position.left, position.top);
}

std::optional<WindowPosition> QtMainWindow::position() const {
    if (exactPosition_) {
        return exactPosition_;
    }
    // Qt keeps the place from the X server's notices of each move (its ConfigureNotify
    // events), so the minute's save asks the server nothing. Off X11 a window is not told it.
    if (!x11Connection()) {
        return std::nullopt;
    }
    const QPoint at = geometry().topLeft();
    return WindowPosition{at.x(), at.y()};
}

void QtMainWindow::takeExactPosition() {
    // A move the X server made a moment ago may not have reached Qt yet: the save at the end
    // of a run asks.
    if (const std::optional<QPoint> at = x11WindowPosition(*this)) {
        exactPosition_ = WindowPosition{at->x(), at->y()};
    }
}

void QtMainWindow::hideTaskbarButton() {
    keepOutOfTaskbar(*this);
}

void QtMainWindow::forceForeground() {
    raise();
    activateWithToken(*this, takeActivationToken());
}

void QtMainWindow::showModal(TfrmAbout& dialog) {
    QtAboutDialog box(dialog, this);
    box.exec();
}

void QtMainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintMainForm(painter, look_);
}

void QtMainWindow::mousePressEvent(QMouseEvent* event) {
    const int x = pressedPixel(*event).x();
    if (event->button() == Qt::LeftButton && TfrmMain::WMNCHitTest(x) == HitTest::Caption) {
        if (TfrmMain* frm = driver_.frm()) {
            frm->WindowDragStarted();
        }
        QWindow* handle = windowHandle();
        if (!handle || !handle->startSystemMove()) {
            dragging_ = true;
            dragOffset_ = event->globalPosition().toPoint() - pos();
        }
        return;
    }
    QWidget::mousePressEvent(event);
}

bool QtMainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (const auto press = x11ButtonPress(eventType, message)) {
        presses_.record(press->time, press->x, press->y, devicePixelRatioF());
    }
    return QWidget::nativeEvent(eventType, message, result);
}

QPoint QtMainWindow::pressedPixel(const QMouseEvent& event) const {
    if (const auto pixel = presses_.at(event.timestamp())) {
        return {pixel->x, pixel->y};
    }
    return event.position().toPoint();
}

void QtMainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        move(event->globalPosition().toPoint() - dragOffset_);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void QtMainWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
    }
    QWidget::mouseReleaseEvent(event);
}

void QtMainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // Image1's double click is the left button's alone.
    const QPoint at = pressedPixel(*event);
    TfrmMain* frm = driver_.frm();
    if (frm && event->button() == Qt::LeftButton && isGraphDoubleClick(at.x(), at.y())) {
        frm->Image1DblClick();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void QtMainWindow::contextMenuEvent(QContextMenuEvent* event) {
    popupMenu_.popup(event->globalPos());
}

void QtMainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    // Before the window is mapped, so the window manager maps it as it should be.
    keepAbove(*this, topmost_);
    if (TfrmMain* frm = driver_.frm()) {
        frm->FormShow();
    }
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
    // Every way of closing (menu, signal, window manager) ends the program, saving once.
    takeExactPosition();
    driver_.closeRequested();
    exactPosition_.reset();
    event->accept();
}

void QtMainWindow::showAtStart() {
    show();
    activateWindow();  // as a window shown at start is on Windows
    // The map goes to the X server now, not at the event loop's next turn: the window manager
    // places the window while the program goes on starting.
    if (xcb_connection_t* c = x11Connection()) {
        xcb_flush(c);
    }
}

void QtMainWindow::sessionEndQueried() {
    takeExactPosition();
    driver_.sessionEndQueried();  // which may yet be cancelled
    exactPosition_.reset();
}

}  // namespace pelmor
