// Where the screens are, so that a window lost off every screen can be brought back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "monitor/window_ops.h"

namespace pelmor {

// One monitor's area in desktop pixels.
struct ScreenRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t width;
    std::int32_t height;
};

struct WindowSize {
    std::int32_t width;
    std::int32_t height;
};

// The primary monitor's width and height in pixels.
struct ScreenSize {
    std::int32_t width;
    std::int32_t height;
};

// What a stored position is checked against when the program starts.
struct StartScreens {
    ScreenSize primary;
    std::vector<ScreenRect> monitors{};  // every connected monitor, the primary one included
    WindowSize window{0, 0};             // the window's size, in the monitors' pixels
};

// The position a window gets when the stored one is off the screen.
inline constexpr WindowPosition kDefaultWindowPosition{100, 5};

// Whether a window of `size` at `position` shares no pixel with any of the screens.
bool outsideEveryScreen(WindowPosition position, WindowSize size,
                        std::span<const ScreenRect> screens);

// Where the window starts when `stored` is the position in the settings file: there, unless
// its left edge lies beyond the primary monitor's width or its top edge beyond its height and
// no monitor shows any pixel of it; then at kDefaultWindowPosition.
WindowPosition startPosition(WindowPosition stored, const StartScreens& screens);

}  // namespace pelmor
