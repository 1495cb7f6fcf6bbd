// A rectangle of a form's layout, in client pixels at the design resolution of 96 dpi, and the
// whole-number scaling that every front end draws the forms with.
#pragma once

#include <string>
#include <string_view>

namespace pelmor {

// Pixels per inch at which the forms are laid out; front ends scale from it.
inline constexpr int kDesignDpi = 96;

struct FormRect {
    int left;
    int top;
    int width;
    int height;

    constexpr int right() const { return left + width; }   // first column outside
    constexpr int bottom() const { return top + height; }  // first row outside
    constexpr bool contains(int x, int y) const {
        return x >= left && x < right() && y >= top && y < bottom();
    }
    // The same rectangle enlarged by a whole factor, as front ends draw it at higher dpi.
    constexpr FormRect scaled(int factor) const {
        return {left * factor, top * factor, width * factor, height * factor};
    }
};

// The nearest whole multiple of the design resolution, at least 1: 96 -> 1, 144 -> 2, 192 -> 2,
// 288 -> 3. A half rounds up, so text-sized settings of 150 % get the larger, readable size.
// Whole factors keep every pixel of the art sharp. A dpi of 0 (not known) counts as 96.
int scaleFactorForDpi(int dpi);

// The same for a scale given as a factor (a toolkit's 1.25, 1.5, 2): 1.25 -> 1, 1.5 -> 2.
// Anything not a positive number counts as 1.
int wholeScaleFactor(double scale);

// A list of per-screen scale factors as Qt reads it ("1.5;2", "HDMI-1=1.25;eDP-1=2") with each
// factor made whole by wholeScaleFactor ("2;2", "HDMI-1=1;eDP-1=2"). An entry whose factor is
// not a number stays as it is.
std::string wholeScreenScaleFactors(std::string_view factors);

// The client coordinate at factor 1 for a client coordinate at `factor`, rounding towards
// minus infinity so that pixels left of (or above) the window stay outside it.
int designCoordinate(int clientCoordinate, int factor);

}  // namespace pelmor
