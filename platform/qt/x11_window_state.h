// Window-manager hints that Qt has no call for, sent over X11 when the program runs there.
#pragma once

#include <QByteArray>
#include <QMargins>
#include <QWidget>
#include <cstdint>
#include <optional>

namespace pelmor {

// A mouse button press as the X server reported it, in the window's device pixels.
struct X11ButtonPress {
    std::uint32_t time;
    double x;
    double y;
};

// The press that a native event reports (a core or an XInput 2 button press), if it is one.
std::optional<X11ButtonPress> x11ButtonPress(const QByteArray& eventType, const void* message);

// Asks the window manager to leave the window out of the taskbar and the pager. Hiding and
// showing the window, or Qt recreating it, drops the state, so call this after every show.
void keepOutOfTaskbar(QWidget& window);

// Asks the window manager to keep the window above all others, or not, on X11, where Qt's own
// flag for it would make the window anew at its next show and lose its state and place there.
// Like the taskbar state, it goes with a hide: call this again at every show. False off X11.
bool keepAbove(QWidget& window, bool above);

// Asks the window manager to bring the window to the front and give it the focus, as a program
// does at the user's request: with the X server's current time, so that a window manager that
// refuses requests older than the user's last action (metacity) takes it, and one that keeps
// other programs from taking the focus still decides. Off X11, or where the window manager
// takes no such request, Qt's own activation.
void activateAtCurrentTime(QWidget& window);

// Names the startup sequence, or the desktop's activation token, that the window answers
// (_NET_STARTUP_ID), so that a window manager that follows them (Mutter, KWin) lets it take
// the focus the desktop granted. Qt takes a startup id only from its environment at start.
// Nothing off X11.
void setStartupId(QWidget& window, const QByteArray& id);

// The frame that the window manager puts around a window, asked for before the window is
// mapped (_NET_REQUEST_FRAME_EXTENTS), so that it can be placed by its outer size. Empty where
// the window manager does not answer that request, or off X11.
QMargins expectedFrameMargins(QWidget& window);

// Whether a native event tells that the window manager set or changed a window's frame
// (_NET_FRAME_EXTENTS).
bool isFrameExtentsChange(const QByteArray& eventType, const void* message);

// The X11 window's position as the server knows it; Qt's own idea can lag behind after a
// move by the window manager. A window not created yet is where it will be created. Nothing
// off X11, where a window is not told its position, or when the server cannot say.
std::optional<QPoint> x11WindowPosition(const QWidget& window);

}  // namespace pelmor
