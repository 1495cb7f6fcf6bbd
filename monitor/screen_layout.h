// Where the screens are, so that a window lost off every screen can be brought back, and a
// stored place that no screen shows yet waits for its monitor.
#pragma once

#include <cstdint>
#include <optional>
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
    ScreenSize primary;  // decides alone only where no monitor is listed
    // Every connected monitor, the primary one first.
    std::vector<ScreenRect> monitors{};
    WindowSize window{0, 0};  // the window's size, in the monitors' pixels
};

// The position a window gets when the stored one is off the screen.
inline constexpr WindowPosition kDefaultWindowPosition{100, 5};

// Whether a window of `size` at `position` shares no pixel with any of the screens.
bool outsideEveryScreen(WindowPosition position, WindowSize size,
                        std::span<const ScreenRect> screens);

// Where a window goes that no screen shows: kDefaultWindowPosition, or, where no monitor shows
// that, the same offset from the first monitor's top-left corner (a primary monitor need not
// lie at 0,0).
WindowPosition fallbackPosition(std::span<const ScreenRect> monitors, WindowSize size);

// Where the window starts, and the stored place it waits for when no screen shows that.
struct StartPlace {
    WindowPosition at;
    std::optional<WindowPosition> held;
};

// The stored place where any listed monitor shows a pixel of the window, whatever its sign;
// with no monitor listed, unless its left edge lies beyond the primary monitor's width or its
// top edge beyond its height. Otherwise the fallback position, with the stored place held.
StartPlace startPlace(WindowPosition stored, const StartScreens& screens);

// Ticks of TimerBase after the program placed the window (at start, after a change of the
// screens) during which the window manager may still move it on its own, off a panel or onto
// a monitor that shows it: where the window stands at the last of them is where it settled.
inline constexpr int kSettleTicks = 2;

// The window's place across changes of the screens: where the user put it, which is what a
// save writes. What the program or the window system does to the window for lack of a monitor
// or of room (the fallback at start, a monitor that went, a window manager keeping it off a
// panel) leaves that place as it was, held until a monitor shows it again. Only the user's
// moves change it: a drag by the strip, or a move found once the window has settled.
class WindowPlace {
public:
    WindowPlace() = default;
    explicit WindowPlace(const StartPlace& start);

    // TimerBase's look at where the window stands now.
    void tick(WindowPosition now);
    // The user took the window by its drag strip, at `now`.
    void dragStarted(WindowPosition now);
    // What a save writes for a window at `now`.
    WindowPosition toSave(WindowPosition now);
    // Where a window at `now` goes after the screens changed to `screens`, if it moves: to the
    // user's place where they show it, else to the fallback position when they show no pixel
    // of the window. The window settles again from here.
    std::optional<WindowPosition> afterScreensChanged(WindowPosition now,
                                                      std::span<const ScreenRect> screens,
                                                      WindowSize size);

private:
    // The window left the place it settled at or was dragged from: the user moved it there.
    void takeUsersMove(WindowPosition now);

    WindowPosition place_ = kDefaultWindowPosition;  // where the user put the window
    std::optional<WindowPosition> settledAt_;        // nothing while the window settles
    int settlingTicks_ = 0;
    bool dragged_ = false;  // a drag by the strip since the last tick
};

}  // namespace pelmor
