// Whole-number scaling for high DPI: the window, its drag zone and the pictures grow by the
// nearest whole factor so every pixel of the art stays sharp.
#pragma once

#include "res/pictures.h"

namespace pelmor::win32 {

// The dots per inch the window is laid out for.
inline constexpr int kDesignDpi = 96;

// The nearest whole multiple of the design resolution, at least 1: 96 -> 1, 144 -> 2, 192 -> 2,
// 288 -> 3. A half rounds up, so text-sized settings of 150 % get the larger, readable size.
int scaleFactorForDpi(int dpi);

// The client x coordinate at factor 1 for a client x at `factor`, rounding towards minus
// infinity so that pixels left of the window stay left of it.
int designX(int clientX, int factor);

// `picture` enlarged by the largest whole factor that fits a square of `size` pixels (at least
// 1), each pixel a solid block, centred on a transparent square of `size`. A picture larger
// than the square is cut to its middle.
Picture fitToSquare(const Picture& picture, int size);

}  // namespace pelmor::win32
