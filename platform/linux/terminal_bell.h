// The warning beep for when there is no display to beep on.
#pragma once

namespace pelmor {

// Rings the terminal bell by writing BEL to standard error; does nothing if that fails.
void ringTerminalBell();

}  // namespace pelmor
