// A main window of the Qt program, whichever way the desktop shows it: a Qt widget on X11 or a
// plain Wayland window, or a surface on a compositor's layer shell.
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "monitor/screen_layout.h"
#include "monitor/window_ops.h"

class QTimer;

namespace pelmor {

class TfrmMain;

// Every monitor Qt knows, in its desktop pixels, the primary one first.
std::vector<ScreenRect> qtScreenLayout();

class QtProgramWindow : public MainWindowOps {
public:
    // The handlers that the window's events run; set once the window's logic exists.
    virtual void attach(TfrmMain& frm) = 0;
    // The session manager asks whether the session may end (it may yet be cancelled).
    virtual void sessionEndQueried() = 0;
    // Shows the window when the program starts.
    virtual void showAtStart() = 0;
    // The monitors that can show the window, in the pixels of its position: Qt's screens,
    // unless the window is placed on the desktop by other means.
    virtual std::vector<ScreenRect> monitors() const { return qtScreenLayout(); }
    // Starts `lookAgain` whenever the monitors that monitors() lists change: one added or
    // removed, or one's geometry.
    virtual void watchMonitors(QTimer& lookAgain) const;

    // The token a notification area gave with the click now handled, the desktop's leave to
    // bring a window forward: whatever the click brings forward takes it, and one it leaves
    // goes with the click (a token serves one activation).
    void holdActivationToken(const QString& token) { activationToken_ = token; }
    void dropActivationToken() { activationToken_.clear(); }

protected:
    QString takeActivationToken() { return std::exchange(activationToken_, {}); }

private:
    QString activationToken_;
};

}  // namespace pelmor
