// A rectangle of a form's layout, in client pixels at the design resolution of 96 dpi.
#pragma once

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

}  // namespace pelmor
