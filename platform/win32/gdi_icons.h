// Icons for the notification area and the windows, made in memory from the core's pictures.
#pragma once

#include <windows.h>

#include "res/pictures.h"

namespace pelmor::win32 {

// An icon owned by its holder and destroyed with it.
class OwnedIcon {
public:
    OwnedIcon() = default;
    explicit OwnedIcon(HICON icon) : icon_(icon) {}
    OwnedIcon(OwnedIcon&& other) noexcept : icon_(other.release()) {}
    OwnedIcon& operator=(OwnedIcon&& other) noexcept;
    OwnedIcon(const OwnedIcon&) = delete;
    OwnedIcon& operator=(const OwnedIcon&) = delete;
    ~OwnedIcon();

    HICON get() const { return icon_; }
    HICON release();

private:
    HICON icon_ = nullptr;
};

// The picture as an icon of its own size: colour with alpha, and a mask that marks the
// transparent pixels, so both the alpha-aware and the older drawing show the same shape.
// Throws std::runtime_error when the system cannot make it.
OwnedIcon createIcon(const Picture& picture);

// Status image `index` at `size` pixels square: the 16-pixel art scaled by a whole factor and
// centred, never smoothed.
OwnedIcon createStatusIcon(int index, int size);

}  // namespace pelmor::win32
