// The icon in the notification area, on QSystemTrayIcon.
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <array>

#include "monitor/window_ops.h"
#include "platform/qt/tray_click_filter.h"

namespace pelmor {

class TfrmMain;

class QtTrayIcon : public QObject, public TrayIconOps {
    Q_OBJECT

public:
    // `window` is what the restore step brings back when it is minimised.
    QtTrayIcon(QMenu& popupMenu, QWidget& window);

    void attach(TfrmMain& frm) { frm_ = &frm; }

    void setHint(std::string_view text) override;
    void setIconIndex(int index) override;
    bool isVisible() const override;
    void setVisible(bool visible) override;

protected:
    // Mouse events on the icon embedded in an X11 notification area.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void run(TrayClickFilter::Action action);
    void restoreStep();
    void click();
    void openMenu();

    QSystemTrayIcon icon_;
    QWidget& window_;
    std::array<QIcon, 5> images_;
    TrayClickFilter clicks_;
    QElapsedTimer clock_;
    TfrmMain* frm_ = nullptr;
};

}  // namespace pelmor
