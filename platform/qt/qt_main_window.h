// The borderless 104 by 32 window: drag strip, indicator square and graph, on Qt Widgets.
#pragma once

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "monitor/program_end.h"
#include "monitor/window_ops.h"
#include "platform/qt/pressed_pixels.h"

namespace pelmor {

class TfrmMain;

class QtMainWindow : public QWidget, public MainWindowOps {
    Q_OBJECT

public:
    explicit QtMainWindow(QMenu& popupMenu);

    // The handlers that this window's events run; set once the window's logic exists.
    void attach(TfrmMain& frm) { frm_ = &frm; }
    // The session manager asks whether the session may end (it may yet be cancelled).
    void sessionEndQueried();

    void setHint(std::string_view text) override;
    void setIndicatorColor(TColor color) override;
    void setStripColor(CaptionColor color) override;
    void showGraph(const Canvas& surface) override;
    void setTopmost(bool topmost) override;
    void moveTo(WindowPosition position) override;
    WindowPosition position() const override;
    bool isVisible() const override { return QWidget::isVisible(); }
    void setVisible(bool visible) override { QWidget::setVisible(visible); }
    bool isMinimized() const override { return QWidget::isMinimized(); }
    void restoreMinimized() override { showNormal(); }
    // X11 window managers keep programs from taking the front themselves; the click that
    // completes the icon's double click brings a shown window forward.
    void bringProgramToFront() override {}
    void hideTaskbarButton() override;
    void forceForeground() override;
    void close() override { QWidget::close(); }
    void showModal(TfrmAbout& dialog) override;
    void startTimerBase(int intervalMs) override { timerBase_.start(intervalMs); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    // Watches the application for a quit the program did not ask for: the session's end.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's pixel that a press or double click lay in.
    QPoint pressedPixel(const QMouseEvent& event) const;
    // Saves and ends the event loop as the step says.
    void carryOut(EndStep step);

    QMenu& popupMenu_;
    TfrmMain* frm_ = nullptr;
    QImage graph_;
    // spBar: the shape's defaults (white, black outline) until the first activation change.
    QColor stripBrush_ = Qt::white;
    QColor stripPen_ = Qt::black;
    QColor indicator_ = Qt::white;  // spBat: white until the first state
    PressedPixels presses_;
    bool dragging_ = false;  // moving by hand where the window manager cannot
    QPoint dragOffset_;
    QTimer timerBase_;
    ProgramEnd end_;
};

// A TColor (0x00BBGGRR) as a Qt colour.
QColor toQColor(TColor color);

}  // namespace pelmor
