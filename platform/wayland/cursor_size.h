// The pointer's size as the desktop asks for it.
#pragma once

namespace pelmor {

// XCURSOR_SIZE's value in logical pixels: a whole number from 1 to 512, else the usual 24.
int cursorSizeFrom(const char* value);

}  // namespace pelmor
