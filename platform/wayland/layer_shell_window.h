// The main window as a surface on the compositor's layer shell: placed by margins on the output
// that holds the stored position, above the windows (or below them when always-on-top is off),
// taking no keyboard focus and never in a taskbar.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointF>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/qt/main_form_driver.h"
#include "platform/qt/main_form_look.h"
#include "platform/qt/qt_program_window.h"
#include "platform/wayland/double_click.h"
#include "platform/wayland/layer_popup_menu.h"
#include "platform/wayland/layer_tooltip.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/window_drag.h"
#include "platform/wayland/window_surface.h"

struct wl_surface;

namespace pelmor {

class TfrmMain;

class LayerShellWindow : public QObject, public QtProgramWindow, private InputSink {
    Q_OBJECT

public:
    LayerShellWindow(std::unique_ptr<WaylandConnection> connection, QMenu& popupMenu);
    ~LayerShellWindow() override;

    void attach(TfrmMain& frm) override { driver_.attach(frm); }
    void sessionEndQueried() override { driver_.sessionEndQueried(); }
    void showAtStart() override { setVisible(true); }
    // The compositor's outputs, on which the surface is anchored.
    std::vector<ScreenRect> monitors() const override;
    void watchMonitors(QTimer& lookAgain) const override;

    void setHint(std::string_view text) override;
    void setIndicatorColor(TColor color) override;
    void setStripColor(CaptionColor color) override;
    void showGraph(const Canvas& surface) override;
    void setTopmost(bool topmost) override;
    void moveTo(WindowPosition position) override;
    std::optional<WindowPosition> position() const override { return position_; }
    bool isVisible() const override { return visible_; }
    void setVisible(bool visible) override;
    // A layer surface is never minimised, nor can a program bring itself in front of others.
    bool isMinimized() const override { return false; }
    void restoreMinimized() override {}
    void bringProgramToFront() override {}
    void hideTaskbarButton() override {}  // a layer surface is in no taskbar
    // It is above the windows already and takes no focus; the token a click came with goes to
    // the surface, or to the dialog, an ordinary window, while that is open.
    void forceForeground() override;
    void close() override;
    void showModal(TfrmAbout& dialog) override;
    void startTimerBase(int intervalMs) override { driver_.startTimerBase(intervalMs); }

private:
    // What the window asks of its surface now.
    WindowSurface::Wish wish() const;
    // Brings the surface in line with the window.
    void settle();
    // The surface goes: so do its popups, a drag, and the pointer over it.
    void surfaceGoing();
    // Whether a modal dialog holds the window's input, as the dialog's owner it is.
    static bool heldByDialog();

    void pointerEntered(wl_surface* surface, std::uint32_t serial, QPointF at) override;
    void pointerLeft(wl_surface* surface) override;
    void pointerMoved(QPointF at) override;
    void pointerMovedBy(double dx, double dy) override;
    void pointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                       bool pressed) override;
    void keyPressed(std::uint32_t key, char32_t character) override;
    void dragEnded(LayoutPoint pointer);
    void windowButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button, bool pressed);

    std::unique_ptr<WaylandConnection> connection_;
    LayerPopupMenu menu_;
    LayerTooltip tooltip_;
    MainFormDriver driver_;
    MainFormLook look_;
    WindowPosition position_{0, 0};
    bool visible_ = false;
    bool topmost_ = true;

    // The pointer over the window, and a drag by the strip.
    wl_surface* pointerSurface_ = nullptr;
    QPointF pointerAt_;
    WindowDrag drag_;
    DoubleClick click_;

    // Last: its going hook reaches the members above.
    WindowSurface surface_;
};

}  // namespace pelmor
