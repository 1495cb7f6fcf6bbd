// How the Windows program tells the user of trouble: the beep, the exception box and the one
// line that describes a problem with the settings file.
#pragma once

#include <windows.h>

#include <exception>
#include <string_view>

namespace pelmor::win32 {

// The system's warning sound.
void warningBeep();

// The standard box, captioned with the application's title, showing the exception's message.
void showException(const std::exception& error);

// One line for the debugger's output (OutputDebugStringW) and for standard error when the
// program was started with one; never a box, since it may come every minute.
void reportProblem(std::string_view line);

// SetTimer for `window`; a timer that cannot be made is reported once, naming `what` it drives,
// instead of leaving that work silently undone. Returns whether the timer runs.
bool startTimerOrReport(HWND window, UINT_PTR id, UINT intervalMs, std::string_view what);

}  // namespace pelmor::win32
