// How the Windows program tells the user of trouble: the beep, the exception box and the one
// line that describes a problem with the settings file.
#pragma once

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

}  // namespace pelmor::win32
