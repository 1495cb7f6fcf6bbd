// The about-and-settings dialog on the Win32 API.
#pragma once

#include <windows.h>

namespace pelmor {
class TfrmAbout;
}

namespace pelmor::win32 {

// Shows the dialog for `about`, owned by `owner`, centred on the desktop, and returns once it
// has closed. Meanwhile the program's other windows that were shown and enabled (the main
// window, an earlier dialog) are disabled, while the timer and the notification-area icon keep
// working.
void runAboutDialog(HINSTANCE instance, HWND owner, TfrmAbout& about);

// The dialog's font at `pixelHeight`: the form's own face when the system has it, else the
// system's Japanese interface faces, else the message font. The caller deletes it.
HFONT createDialogFont(int pixelHeight);

}  // namespace pelmor::win32
