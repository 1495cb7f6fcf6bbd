// The icon in the notification area: a StatusNotifierItem of the program's own where a D-Bus
// notification area shows items, an X11 icon of its own (the XEMBED protocol) where none does.
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "monitor/tray_tooltip.h"
#include "monitor/window_ops.h"
#include "platform/qt/qt_program_window.h"
#include "platform/qt/status_notifier_item.h"
#include "platform/qt/tray_click_filter.h"
#include "platform/qt/x11_tray_icon.h"

namespace pelmor {

class TfrmMain;

class QtTrayIcon : public QObject, public TrayIconOps {
    Q_OBJECT

public:
    // `window` is the main window, whose visibility tells a click from the restore step on
    // hosts that report no double click, and which takes the token a host gives with a click.
    QtTrayIcon(QMenu& popupMenu, QtProgramWindow& window);
    ~QtTrayIcon() override;

    void attach(TfrmMain& frm) { frm_ = &frm; }

    void setHint(std::string_view text) override;
    void setIconIndex(int index) override;
    bool isVisible() const override { return wanted_; }
    bool isShown() const override;
    void setVisible(bool visible) override;

private:
    // Shows the X11 icon while the icon is wanted and no D-Bus notification area shows items.
    void updateX11Icon();
    void run(TrayClickFilter::Action action);
    void restoreStep();
    void click();
    void openMenu();
    // Gives the D-Bus item the picture of the current state: by name where the themes hold it.
    void showIcon();

    QMenu& popupMenu_;
    QtProgramWindow& window_;
    bool wanted_ = false;
    int index_ = 0;  // image 0 until the first state is known
    TrayTooltip tooltip_;
    QString hint_;  // the tooltip as the icons take it
    TrayClickFilter clicks_;
    QElapsedTimer clock_;
    TfrmMain* frm_ = nullptr;
    std::optional<std::string> iconThemes_;  // where the status icons are, if anywhere
    // Only for a program that runs on X11.
    std::unique_ptr<X11TrayIcon> x11Icon_;
    StatusNotifierItem item_;
};

}  // namespace pelmor
