// The borderless 104 by 32 window: drag strip, indicator square and graph, on Qt Widgets.
#pragma once

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "monitor/window_ops.h"
#include "platform/qt/main_form_driver.h"
#include "platform/qt/main_form_look.h"
#include "platform/qt/pressed_pixels.h"
#include "platform/qt/qt_program_window.h"

namespace pelmor {

class TfrmMain;

class QtMainWindow : public QWidget, public QtProgramWindow {
    Q_OBJECT

public:
    explicit QtMainWindow(QMenu& popupMenu);

    void attach(TfrmMain& frm) override { driver_.attach(frm); }
    void sessionEndQueried() override;
    void showAtStart() override;

    void setHint(std::string_view text) override;
    void setIndicatorColor(TColor color) override;
    void setStripColor(CaptionColor color) override;
    void showGraph(const Canvas& surface) override;
    void setTopmost(bool topmost) override;
    void moveTo(WindowPosition position) override;
    std::optional<WindowPosition> position() const override;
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
    void startTimerBase(int intervalMs) override { driver_.startTimerBase(intervalMs); }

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

private:
    // The window's pixel that a press or double click lay in.
    QPoint pressedPixel(const QMouseEvent& event) const;
    // Asks the X server where the window is, for the save at the end of a run.
    void takeExactPosition();

    QMenu& popupMenu_;
    MainFormLook look_;
    PressedPixels presses_;
    bool topmost_ = false;   // the always-on-top option as last applied
    bool dragging_ = false;  // moving by hand where the window manager cannot
    QPoint dragOffset_;
    MainFormDriver driver_;
    std::optional<WindowPosition> exactPosition_;  // during the save at the end of a run
};

// A TColor (0x00BBGGRR) as a Qt colour.
QColor toQColor(TColor color);

}  // namespace pelmor
