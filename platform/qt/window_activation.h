// Bringing one of the program's Qt windows forward with the token a notification area handed
// over with a click: the desktop's leave to take the focus.
#pragma once

#include <QString>

class QWidget;

namespace pelmor {

// Asks the desktop to make `window` the active window, with `token` where there is one. On
// X11 the token becomes the window's startup id, and the request carries the X server's current
// time (activateAtCurrentTime); the window manager moves the focus on to a modal dialog. On
// Wayland, where the program says which surface is to be activated, it is the modal dialog
// where one is open (it holds the keyboard until it closes), and Qt's platform sends the token
// with its request (xdg-activation), taken from XDG_ACTIVATION_TOKEN (Qt 6.5 and later).
void activateWithToken(QWidget& window, const QString& token);

}  // namespace pelmor
