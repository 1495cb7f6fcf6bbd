// The terminal bell as a single BEL character on standard error.
#include "platform/linux/terminal_bell.h"

#include <unistd.h>

namespace pelmor {

void ringTerminalBell() {
    const ssize_t written = ::write(STDERR_FILENO, "\a", 1);
    static_cast<void>(written);
}

}  // namespace pelmor
