// The off-screen tests for a window, at start and after the screen layout changed, and the
// user's place held until a monitor shows it.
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

bool samePlace(WindowPosition a, WindowPosition b) {
    return a.left == b.left && a.top == b.top;
}

}  // namespace

bool outsideEveryScreen(WindowPosition position, WindowSize size,
                        std::span<const ScreenRect> screens) {
    return std::none_of(screens.begin(), screens.end(),
                        [&](const ScreenRect& screen) { return overlaps(position, size, screen); });
}

WindowPosition fallbackPosition(std::span<const ScreenRect> monitors, WindowSize size) {
    if (monitors.empty() || !outsideEveryScreen(kDefaultWindowPosition, size, monitors)) {
        return kDefaultWindowPosition;
    }
    return {monitors.front().left + kDefaultWindowPosition.left,
            monitors.front().top + kDefaultWindowPosition.top};
}

StartPlace startPlace(WindowPosition stored, const StartScreens& screens) {
    // The primary monitor's size is all that is known where the desktop lists no monitor: a
    // place left of or above it may be on a monitor there.
    const bool unseen =
        screens.monitors.empty()
            ? stored.left > screens.primary.width || stored.top > screens.primary.height
            : outsideEveryScreen(stored, screens.window, screens.monitors);
    if (!unseen) {
        return {stored, std::nullopt};
    }
    return {fallbackPosition(screens.monitors, screens.window), stored};
}

WindowPlace::WindowPlace(const StartPlace& start) : place_(start.held.value_or(start.at)) {}

void WindowPlace::takeUsersMove(WindowPosition now) {
    if (settledAt_ && !samePlace(now, *settledAt_)) {
        place_ = now;
        settledAt_ = now;
    }
}

void WindowPlace::tick(WindowPosition now) {
    if (settledAt_) {
        takeUsersMove(now);
    } else if (++settlingTicks_ >= kSettleTicks) {
        settledAt_ = now;
    }
    dragged_ = false;
}

void WindowPlace::dragStarted(WindowPosition now) {
    // Whatever moved the window before, from here on it is in the user's hand.
    settledAt_ = now;
    dragged_ = true;
}

WindowPosition WindowPlace::toSave(WindowPosition now) {
    takeUsersMove(now);
    return place_;
}

std::optional<WindowPosition> WindowPlace::afterScreensChanged(WindowPosition now,
                                                               std::span<const ScreenRect> screens,
                                                               WindowSize size) {
    // The system may already have moved the window off a monitor that went (Windows does): only
    // a drag since the last tick tells the user's move from that.
    if (dragged_) {
        takeUsersMove(now);
    }
    settledAt_.reset();
    settlingTicks_ = 0;
    dragged_ = false;
    if (!outsideEveryScreen(place_, size, screens)) {
        return samePlace(now, place_) ? std::nullopt : std::optional(place_);
    }
    if (!outsideEveryScreen(now, size, screens)) {
        return std::nullopt;
    }
    return fallbackPosition(screens, size);
}

}  // namespace pelmor
