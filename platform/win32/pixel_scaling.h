// Whole-number scaling for high DPI in GDI's terms: the forms' rectangles grow by the nearest
// whole factor so every pixel of the art stays sharp (the tray's pictures are fitted to their
// squares by the core's fitToSquare).
#pragma once

#include <windows.h>

#include "monitor/form_layout.h"
#include "res/pictures.h"

namespace pelmor::win32 {

// A rectangle of a form's layout at `factor` times its design size, as GDI takes it.
RECT toRect(const FormRect& rect, int factor);

// The size of a window whose frame adds nothing, for a client area of `width` by `height` at
// the design resolution, shown at `dpi`: the whole-number factor, never the linear one.
SIZE scaledClientSize(int width, int height, UINT dpi);

}  // namespace pelmor::win32
