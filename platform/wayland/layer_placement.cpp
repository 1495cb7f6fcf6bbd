// Placing a surface by margins, and following the pointer while it is dragged.
#include "platform/wayland/layer_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelmor {

namespace {

// Works out on plain numbers which output a stored position belongs to, the margins that put the
// window there, whether it reaches into a reserved band, its layer, and where a drag has brought
// it. Choosing an output and keeping the pointer on the layout both take the nearest point of each
// output and compare squared distances.
LayoutPoint nearestOn(LayoutPoint point, const OutputArea& output) {
    // The last pixel column and row still lie on the output.
    const double right = static_cast<double>(output.x) + output.width - 1;
    const double bottom = static_cast<double>(output.y) + output.height - 1;
    // An output of width 0 would have its right edge at x - 1, left of its own start, and
    // std::clamp needs its bounds in order; the max makes both bounds x.
    return {std::clamp(point.x, static_cast<double>(output.x), std::max<double>(output.x, right)),
            std::clamp(point.y, static_cast<double>(output.y), std::max<double>(output.y, bottom))};
}

double squaredDistance(LayoutPoint a, LayoutPoint b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

std::int32_t toPixel(double value) {
    // Clamped before the cast, as converting a double beyond the 32-bit range is undefined.
    // Rounding goes downwards: -0.5 becomes -1, where the cast alone would give 0.
    return static_cast<std::int32_t>(std::clamp(std::floor(value), -2147483648.0, 2147483647.0));
}

}  // namespace

std::size_t outputFor(WindowPosition position, std::span<const OutputArea> outputs) {
    const LayoutPoint point{static_cast<double>(position.left), static_cast<double>(position.top)};
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const double distance = squaredDistance(point, nearestOn(point, outputs[i]));
        // A strict comparison, so the earlier output wins a tie, such as between two that overlap
        // at the point.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

Margins marginsOn(WindowPosition position, const OutputArea& output) {
    return {static_cast<std::int32_t>(std::int64_t{position.left} - output.x),
            static_cast<std::int32_t>(std::int64_t{position.top} - output.y)};
}

LayoutPoint keptOnLayout(LayoutPoint point, std::span<const OutputArea> outputs) {
    LayoutPoint best = point;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const OutputArea& output : outputs) {
        const LayoutPoint onOutput = nearestOn(point, output);
        const double distance = squaredDistance(point, onOutput);
        if (distance < bestDistance) {
            best = onOutput;
            bestDistance = distance;
        }
    }
    return best;
}

bool overReservedBand(WindowPosition position, std::int32_t width, std::int32_t height,
                      const OutputArea& output, UsableSize usable) {
    // On the output, in 64 bits: stored positions may lie anywhere.
    const std::int64_t left = std::int64_t{position.left} - output.x;
    const std::int64_t top = std::int64_t{position.top} - output.y;
    const auto reachesBand = [](std::int64_t start, std::int64_t length, std::int64_t outputSize,
                                std::int64_t usableSize) {
        // With a height of 1080 and 1040 usable, the depth is 40, and 0 to 40 and 1040 to 1080
        // both count as bands. A window 40 high at 1000 ends at 1040 and misses them; at 1001 it
        // reaches in.
        const std::int64_t depth = std::max<std::int64_t>(outputSize - usableSize, 0);
        const std::int64_t end = start + length;
        return depth > 0 && ((start < depth && end > 0) ||
                             (start < outputSize && end > outputSize - depth));
    };
    return reachesBand(top, height, output.height, usable.height) ||
           reachesBand(left, width, output.width, usable.width);
}

Layer layerFor(bool topmost, bool overPanel, bool fullscreenSeen, bool fullscreenOnOutput) {
    if (!topmost) {
        return Layer::Bottom;
    }
    return overPanel && fullscreenSeen && !fullscreenOnOutput ? Layer::Overlay : Layer::Top;
}

WindowPosition PointerDrag::follow(double dx, double dy, std::span<const OutputArea> outputs) {
    // Motion beyond the layout's edge is dropped: on a single output 1920 wide at 0, a pointer at
    // 1900 moved by 50 stops at 1919, and moving back by 10 gives 1909 at once.
    pointer_ = keptOnLayout({pointer_.x + dx, pointer_.y + dy}, outputs);
    // Measured from the press rather than from the last position, so rounding does not add up: ten
    // motions of 0.4 move the window by 4 pixels, where rounding each would move it by none.
    return {toPixel(start_.left + std::round(pointer_.x - pressed_.x)),
            toPixel(start_.top + std::round(pointer_.y - pressed_.y))};
}

}  // namespace pelmor
