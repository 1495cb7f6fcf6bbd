// The Windows program: the window and the notification-area icon are still to come.
#include "platform/win32/win32_application.h"

namespace pelmor::win32 {

void runApplication() {}

}  // namespace pelmor::win32
