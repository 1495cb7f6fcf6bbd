// Placing a surface by margins, and following the pointer while it is dragged.
#include "platform/wayland/layer_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelmor {

namespace {

LayoutPoint nearestOn(LayoutPoint point, const OutputArea& output) {
    // The last pixel column and row still lie on the output.
    const double right = static_cast<double>(output.x) + output.width - 1;
    const double bottom = static_cast<double>(output.y) + output.height - 1;
    return {std::clamp(point.x, static_cast<double>(output.x), std::max<double>(output.x, right)),
            std::clamp(point.y, static_cast<double>(output.y), std::max<double>(output.y, bottom))};
}

double squaredDistance(LayoutPoint a, LayoutPoint b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

std::int32_t toPixel(double value) {
    return static_cast<std::int32_t>(std::clamp(std::floor(value), -2147483648.0, 2147483647.0));
}

}  // namespace

std::size_t outputFor(WindowPosition position, std::span<const OutputArea> outputs) {
    const LayoutPoint point{static_cast<double>(position.left), static_cast<double>(position.top)};
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const double distance = squaredDistance(point, nearestOn(point, outputs[i]));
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

WindowPosition PointerDrag::follow(double dx, double dy, std::span<const OutputArea> outputs) {
    pointer_ = keptOnLayout({pointer_.x + dx, pointer_.y + dy}, outputs);
    return {toPixel(start_.left + std::round(pointer_.x - pressed_.x)),
            toPixel(start_.top + std::round(pointer_.y - pressed_.y))};
}

}  // namespace pelmor
