// The main window's layout: client size, children and timer, at the design resolution.
#pragma once

#include "monitor/form_layout.h"
#include "monitor/graph.h"

namespace pelmor {

inline constexpr int kMainClientWidth = 104;
inline constexpr int kMainClientHeight = 32;

// Children in painting order: later ones are drawn over earlier ones.
inline constexpr FormRect kStripRect{0, 0, 10, 32};                      // spBar, the drag strip
inline constexpr FormRect kGraphRect{10, 0, kGraphWidth, kGraphHeight};  // Image1
inline constexpr FormRect kIndicatorRect{2, 2, 6, 6};                    // spBat, over the strip

// The leftmost columns of the strip that drag the window.
inline constexpr int kDragZoneWidth = 7;

// Whether a double click at client (x, y) is Image1's: only the graph takes one.
constexpr bool isGraphDoubleClick(int x, int y) {
    return kGraphRect.contains(x, y);
}

// Milliseconds between two samples of the power status (TimerBase).
inline constexpr int kTimerBaseInterval = 5000;
// A hidden window whose icon no notification area shows comes back at the third tick that
// finds it so: 10 to 15 seconds after the icon went. Long enough for a panel that restarts or
// a watcher that takes the icon again (a few seconds), short enough that the program is never
// out of reach for long.
inline constexpr int kIconLostTicks = 3;

static_assert(kGraphRect.right() == kMainClientWidth && kStripRect.right() == kGraphRect.left);

}  // namespace pelmor
