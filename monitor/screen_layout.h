// Where the screens are, so that a window lost off every screen can be brought back.
#pragma once

#include <cstdint>
#include <span>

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

// The position a window gets when the stored one is off the screen.
inline constexpr WindowPosition kDefaultWindowPosition{100, 5};

// Whether a window of `size` at `position` shares no pixel with any of the screens.
bool outsideEveryScreen(WindowPosition position, WindowSize size,
                        std::span<const ScreenRect> screens);

}  // namespace pelmor
