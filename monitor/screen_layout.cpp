// The off-screen tests for a window: at start, and after the screen layout changed.
#include "monitor/screen_layout.h"

#include <algorithm>

namespace pelmor {

namespace {

bool overlaps(WindowPosition position, WindowSize size, const ScreenRect& screen) {
    // 64-bit sums: stored positions come from a hand-editable file.
    const std::int64_t right = std::int64_t{position.left} + size.width;
    const std::int64_t bottom = std::int64_t{position.top} + size.height;
    const std::int64_t screenRight = std::int64_t{screen.left} + screen.width;
    const std::int64_t screenBottom = std::int64_t{screen.top} + screen.height;
    return position.left < screenRight && right > screen.left && position.top < screenBottom &&
           bottom > screen.top;
}

}  // namespace

bool outsideEveryScreen(WindowPosition position, WindowSize size,
                        std::span<const ScreenRect> screens) {
    return std::none_of(screens.begin(), screens.end(),
                        [&](const ScreenRect& screen) { return overlaps(position, size, screen); });
}

WindowPosition startPosition(WindowPosition stored, const StartScreens& screens) {
    // The primary monitor's bounds alone were the rule when one monitor was all there was; a
    // place that another connected monitor shows is where the user left the window.
    const bool beyondPrimary =
        stored.left > screens.primary.width || stored.top > screens.primary.height;
    if (beyondPrimary && outsideEveryScreen(stored, screens.window, screens.monitors)) {
        return kDefaultWindowPosition;
    }
    return stored;
}

}  // namespace pelmor
