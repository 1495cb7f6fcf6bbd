// A main window of the Qt program, whichever way the desktop shows it: a Qt widget on X11 or a
// plain Wayland window, or a surface on a compositor's layer shell.
#pragma once

#include "monitor/window_ops.h"

namespace pelmor {

class TfrmMain;

class QtProgramWindow : public MainWindowOps {
public:
    // The handlers that the window's events run; set once the window's logic exists.
    virtual void attach(TfrmMain& frm) = 0;
    // The session manager asks whether the session may end (it may yet be cancelled).
    virtual void sessionEndQueried() = 0;
    // Shows the window when the program starts.
    virtual void showAtStart() = 0;
};

}  // namespace pelmor
