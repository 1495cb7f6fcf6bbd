// The Windows program between the instance mutex and its release.
#pragma once

namespace pelmor::win32 {

// Creates the main window and runs the message loop until it closes. Exceptions of start-up
// reach the caller; those of handlers are shown where they are dispatched.
void runApplication();

}  // namespace pelmor::win32
