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
#include "platform/qt/x11_window_state.h"
#include "res/texts.h"

namespace pelmor {

namespace {

constexpr QRect kStrip = toQRect(kStripRect);          // spBar
constexpr QRect kGraph = toQRect(kGraphRect);          // Image1
constexpr QRect kIndicator = toQRect(kIndicatorRect);  // spBat

// A shape as the window draws it: filled, with a one-pixel outline on its edge pixels.
void paintShape(QPainter& painter, const QRect& rect, const QColor& brush, const QColor& pen) {
    painter.fillRect(rect, pen);
    painter.fillRect(rect.adjusted(1, 1, -1, -1), brush);
}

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
    graph_ = QImage(kGraph.size(), QImage::Format_RGB32);
    graph_.fill(Qt::white);
    connect(&timerBase_, &QTimer::timeout, this, [this] {
        if (frm_) {
            frm_->TimerBaseTimer();
        }
    });
    qApp->installEventFilter(this);
}

void QtMainWindow::setHint(std::string_view text) {
    const QString hint = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (hint != toolTip()) {
        setToolTip(hint);
    }
}

void QtMainWindow::setIndicatorColor(TColor color) {
    indicator_ = toQColor(color);
    update(kIndicator);
}

void QtMainWindow::setStripColor(CaptionColor color) {
    // The desktop's colours for an active and an inactive selection stand for the caption
    // colours; where a style gives both the same, the inactive one falls back to its mid tone.
    const QPalette palette = QApplication::palette();
    QColor chosen = palette.color(QPalette::Active, QPalette::Highlight);
    if (color == CaptionColor::Inactive) {
        const QColor inactive = palette.color(QPalette::Inactive, QPalette::Highlight);
        chosen = inactive != chosen ? inactive : palette.color(QPalette::Inactive, QPalette::Mid);
    }
    stripBrush_ = chosen;
    stripPen_ = chosen;
    update(kStrip);
}

void QtMainWindow::showGraph(const Canvas& surface) {
    const auto* bits = reinterpret_cast<const uchar*>(surface.pixels().data());
    graph_ = QImage(bits, surface.width(), surface.height(),
                    static_cast<qsizetype>(surface.width()) * 4, QImage::Format_RGB32)
                 .copy();
    update(kGraph);
}

void QtMainWindow::setTopmost(bool topmost) {
    // Changing the flag on the native window keeps it (and its taskbar state); the widget's
    // own flags are only kept in step.
    if (QWindow* handle = windowHandle()) {
        handle->setFlag(Qt::WindowStaysOnTopHint, topmost);
        overrideWindowFlags(handle->flags());
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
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

WindowPosition QtMainWindow::position() const {
    const QPoint at = x11WindowPosition(*this);
    return {at.x(), at.y()};
}

void QtMainWindow::hideTaskbarButton() {
    keepOutOfTaskbar(*this);
}

void QtMainWindow::forceForeground() {
    raise();
    activateWindow();
}

void QtMainWindow::showModal(TfrmAbout& dialog) {
    QtAboutDialog box(dialog, this);
    box.exec();
}

void QtMainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Whole-number scale factors with nearest-neighbour sampling keep the pixels sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    paintShape(painter, kStrip, stripBrush_, stripPen_);
    painter.drawImage(kGraph, graph_);
    paintShape(painter, kIndicator, indicator_, Qt::black);
}

void QtMainWindow::mousePressEvent(QMouseEvent* event) {
    const int x = pressedPixel(*event).x();
    if (event->button() == Qt::LeftButton && TfrmMain::WMNCHitTest(x) == HitTest::Caption) {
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
    if (frm_ && event->button() == Qt::LeftButton && isGraphDoubleClick(at.x(), at.y())) {
        frm_->Image1DblClick();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void QtMainWindow::contextMenuEvent(QContextMenuEvent* event) {
    popupMenu_.popup(event->globalPos());
}

void QtMainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (frm_ && !event->spontaneous()) {
        frm_->FormShow();
    }
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
    // Every way of closing (menu, signal, window manager) ends the program, saving once.
    carryOut(end_.closeRequested());
    event->accept();
}

void QtMainWindow::sessionEndQueried() {
    carryOut(end_.sessionEndQueried());
}

bool QtMainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The program quits only after its own close has ended it; any other quit is the session
    // manager's when the session really ends.
    if (watched == qApp && event->type() == QEvent::Quit) {
        carryOut(end_.sessionEnds());
    }
    return false;
}

void QtMainWindow::carryOut(EndStep step) {
    if (saves(step) && frm_) {
        frm_->FormCloseQuery();
    }
    if (ends(step)) {
        timerBase_.stop();
        QCoreApplication::quit();
    }
}

}  // namespace pelmor
