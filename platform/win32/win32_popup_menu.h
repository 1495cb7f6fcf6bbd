// The popup menu of the window and of the notification-area icon.
#pragma once

#include <windows.h>

namespace pelmor::win32 {

class Win32PopupMenu {
public:
    enum class Command { None, About, Exit };

    // "Pelmorについて(&A)...", a separator, "閉じる(&X)".
    Win32PopupMenu();
    ~Win32PopupMenu();
    Win32PopupMenu(const Win32PopupMenu&) = delete;
    Win32PopupMenu& operator=(const Win32PopupMenu&) = delete;

    // Opens the menu with its top-left corner at `at` (screen pixels) for `owner`, and returns
    // the command chosen once it has closed.
    Command track(HWND owner, POINT at) const;

private:
    HMENU menu_;
};

}  // namespace pelmor::win32
