// The tray icon made only once the main window is on the screen: connecting to the session
// bus and the notification area takes milliseconds that the window's first appearance should
// not wait for. Until then the icon keeps what it is told and passes it on when it is made.
#pragma once

#include <QMenu>
#include <memory>
#include <string>

#include "monitor/window_ops.h"
#include "platform/qt/qt_program_window.h"
#include "platform/qt/qt_tray_icon.h"

namespace pelmor {

class TfrmMain;

class LaterTrayIcon : public TrayIconOps {
public:
    LaterTrayIcon(QMenu& popupMenu, QtProgramWindow& window)
        : popupMenu_(popupMenu), window_(window) {}

    // Makes the icon, with the tooltip, picture and visibility told so far.
    void make(TfrmMain& frm);

    void setHint(std::string_view text) override;
    void setIconIndex(int index) override;
    bool isVisible() const override { return wanted_; }
    // An icon not made yet shows nowhere.
    bool isShown() const override { return icon_ && icon_->isShown(); }
    void setVisible(bool visible) override;

private:
    QMenu& popupMenu_;
    QtProgramWindow& window_;
    std::unique_ptr<QtTrayIcon> icon_;
    bool wanted_ = false;
    std::string hint_;
    int index_ = -1;  // none told yet
};

}  // namespace pelmor
