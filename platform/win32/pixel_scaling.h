// Whole-number scaling for high DPI in GDI's terms: the forms' rectangles and the tray's
// pictures grow by the nearest whole factor so every pixel of the art stays sharp.
#pragma once

#include <windows.h>

#include "monitor/form_layout.h"
#include "res/pictures.h"

namespace pelmor::win32 {

// A rectangle of a form's layout at `factor` times its design size, as GDI takes it.
RECT toRect(const FormRect& rect, int factor);

// `picture` enlarged by the largest whole factor that fits a square of `size` pixels (at least
// 1), each pixel a solid block, centred on a transparent square of `size`. A picture larger
// than the square is cut to its middle.
Picture fitToSquare(const Picture& picture, int size);

}  // namespace pelmor::win32
