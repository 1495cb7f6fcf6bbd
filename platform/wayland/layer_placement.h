// Window arithmetic for a surface placed by margins on one output of the compositor's layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "monitor/window_ops.h"

namespace pelmor {

// One output's area in the compositor's layout, in logical pixels.
struct OutputArea {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
};

struct Margins {
    std::int32_t left;
    std::int32_t top;
};

struct LayoutPoint {
    double x;
    double y;
};

// The output that holds the point, else the one nearest to it; `outputs` must not be empty.
std::size_t outputFor(WindowPosition position, std::span<const OutputArea> outputs);

// The margins from the output's top-left corner that put the window at `position`.
Margins marginsOn(WindowPosition position, const OutputArea& output);

// The point on the layout nearest to `point`: where the compositor keeps its pointer.
LayoutPoint keptOnLayout(LayoutPoint point, std::span<const OutputArea> outputs);

// What the panels and bars of an output leave to other surfaces, as the compositor tells a
// surface that asks for all of it: a size, not where the reserved bands lie.
struct UsableSize {
    std::int32_t width;
    std::int32_t height;
};

// Whether a window of `width` by `height` at `position` reaches into the bands that other
// surfaces reserve along `output`'s edges. Their side is not told, so a band as deep as they
// take in all is assumed along both opposite edges.
bool overReservedBand(WindowPosition position, std::int32_t width, std::int32_t height,
                      const OutputArea& output, UsableSize usable);

enum class Layer { Bottom, Top, Overlay };

// The window's layer: below the windows with always-on-top off; else above them, and above
// the panels sharing that layer (which may be stacked over it) while it lies over one of them,
// as long as no fullscreen window could be covered: only where the fullscreen windows can be
// seen and none is on the window's output.
Layer layerFor(bool topmost, bool overPanel, bool fullscreenSeen, bool fullscreenOnOutput);

// Moving the window with the pointer: the window keeps its offset from the pointer, which is
// followed by its motion, as the compositor moves it, not by where it is over the window (which
// lags behind while the window moves).
class PointerDrag {
public:
    PointerDrag(WindowPosition window, LayoutPoint pointer)
        : start_(window), pointer_(pointer), pressed_(pointer) {}
    // The window's position after the pointer moved by (dx, dy) on `outputs`.
    WindowPosition follow(double dx, double dy, std::span<const OutputArea> outputs);
    // Where the pointer is on the layout now.
    LayoutPoint pointer() const { return pointer_; }

private:
    WindowPosition start_;
    LayoutPoint pointer_;
    LayoutPoint pressed_;
};

}  // namespace pelmor
