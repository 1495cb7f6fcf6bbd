// The Windows program between the instance mutex and its release.
#pragma once

namespace pelmor::win32 {

class Win32FileStore;

// Creates the main window and runs the message loop until it closes, with the settings file
// kept through `files`. Exceptions of start-up reach the caller; those of handlers are shown
// where they are dispatched.
void runApplication(Win32FileStore& files);

}  // namespace pelmor::win32
