// The pixel surface: GDI line and rectangle rules, clipped to the surface.
#include "monitor/canvas.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace pelmor {

namespace {

// Wide enough for products of two coordinate differences, which can exceed 64 bits when the
// ends of a line lie far outside the surface.
__extension__ typedef __int128 Wide;

// 0x00BBGGRR to 0xFFRRGGBB; the high byte of a TColor carries no colour.
std::uint32_t toPixel(TColor color) {
    const std::uint32_t red = color & 0xFFu;
    const std::uint32_t green = (color >> 8) & 0xFFu;
    const std::uint32_t blue = (color >> 16) & 0xFFu;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

TColor toColor(std::uint32_t pixel) {
    const std::uint32_t red = (pixel >> 16) & 0xFFu;
    const std::uint32_t green = (pixel >> 8) & 0xFFu;
    const std::uint32_t blue = pixel & 0xFFu;
    return red | (green << 8) | (blue << 16);
}

Wide floorDiv(Wide numerator, Wide denominator) {
    Wide quotient = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) {
        --quotient;
    }
    return quotient;
}

Wide ceilDiv(Wide numerator, Wide denominator) {
    return -floorDiv(-numerator, denominator);
}

std::int64_t sign(std::int64_t value) {
    return value < 0 ? -1 : 1;
}
std::int64_t magnitude(std::int64_t value) {
    return value < 0 ? -value : value;
}

// Inclusive range of pixel centres.
struct Range {
    std::int64_t first;
    std::int64_t last;
    bool empty() const { return first > last; }
};

// The steps k whose coordinate start + step * k lies in `allowed` (step is +1 or -1).
Range stepsWithin(std::int64_t start, std::int64_t step, Range allowed) {
    if (step > 0) {
        return {allowed.first - start, allowed.last - start};
    }
    return {start - allowed.last, start - allowed.first};
}

Range intersect(Range a, Range b) {
    return {std::max(a.first, b.first), std::min(a.last, b.last)};
}

// A line walked along its major axis: at step k (0 <= k < majorLength) the major coordinate
// is majorStart + majorStep * k and the minor one minorStart + minorStep * offset(k), where
// offset(k) is k * minorLength / majorLength rounded to the nearest integer, halves toward
// the start of the line.
struct MajorAxisLine {
    std::int64_t majorStart, majorStep, majorLength;
    std::int64_t minorStart, minorStep, minorLength;

    // offset(k) = floor((2 k minorLength + majorLength - 1) / (2 majorLength)).
    Wide offsetNumerator(std::int64_t k) const {
        return Wide{2} * k * minorLength + majorLength - 1;
    }
    std::int64_t offsetDenominator() const { return 2 * majorLength; }

    // The steps whose minor offset lies in `offsets`.
    Range stepsWithOffsets(Range offsets) const {
        if (minorLength == 0) {
            return (offsets.first <= 0 && 0 <= offsets.last) ? Range{0, majorLength - 1}
                                                             : Range{1, 0};
        }
        // offset(k) >= t  <=>  2 k minorLength >= 2 majorLength t - majorLength + 1
        // offset(k) <= t  <=>  2 k minorLength <= 2 majorLength t + majorLength
        const Wide twiceMinor = Wide{2} * minorLength;
        const Wide first =
            ceilDiv(Wide{2} * majorLength * offsets.first - majorLength + 1, twiceMinor);
        const Wide last = floorDiv(Wide{2} * majorLength * offsets.last + majorLength, twiceMinor);
        const Wide lowest = 0;
        const Wide highest = majorLength - 1;
        return {static_cast<std::int64_t>(std::clamp(first, lowest - 1, highest + 1)),
                static_cast<std::int64_t>(std::clamp(last, lowest - 1, highest + 1))};
    }
};

MajorAxisLine makeMajorAxisLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                                bool& xMajor) {
    const std::int64_t dx = x1 - x0;
    const std::int64_t dy = y1 - y0;
    xMajor = magnitude(dx) >= magnitude(dy);
    if (xMajor) {
        return {x0, sign(dx), magnitude(dx), y0, sign(dy), magnitude(dy)};
    }
    return {y0, sign(dy), magnitude(dy), x0, sign(dx), magnitude(dx)};
}

}  // namespace

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
              toPixel(clWhite)) {}

TColor Canvas::pixel(int x, int y) const {
    assert(x >= 0 && x < width_ && y >= 0 && y < height_);
    return toColor(pixels_[index(x, y)]);
}

void Canvas::moveTo(int x, int y) {
    currentX_ = x;
    currentY_ = y;
}

void Canvas::lineTo(int x, int y) {
    paintLine(currentX_, currentY_, x, y);
    currentX_ = x;
    currentY_ = y;
}

void Canvas::rectangle(int x1, int y1, int x2, int y2) {
    const std::int64_t left = std::min(x1, x2);
    const std::int64_t right = std::max(x1, x2);
    const std::int64_t top = std::min(y1, y2);
    const std::int64_t bottom = std::max(y1, y2);
    if (left == right || top == bottom) {
        return;
    }
    const std::int64_t lastX = right - 1;
    const std::int64_t lastY = bottom - 1;
    fillBlock(left, top, lastX, lastY, toPixel(brushColor_));

    // The outline is the pen's stamp swept along the four sides of x1..x2-1, y1..y2-1.
    const std::uint32_t ink = toPixel(penColor_);
    const std::int64_t before = stampBefore();
    const std::int64_t after = stampAfter();
    fillBlock(left - before, top - before, lastX + after, top + after, ink);
    fillBlock(left - before, lastY - before, lastX + after, lastY + after, ink);
    fillBlock(left - before, top - before, left + after, lastY + after, ink);
    fillBlock(lastX - before, top - before, lastX + after, lastY + after, ink);
}

std::size_t Canvas::index(std::int64_t x, std::int64_t y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
}

std::int64_t Canvas::stampBefore() const {
    return (std::max(penWidth_, 1) - 1) / 2;
}
std::int64_t Canvas::stampAfter() const {
    return std::max(penWidth_, 1) / 2;
}

void Canvas::fillBlock(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                       std::uint32_t value) {
    const std::int64_t left = std::max<std::int64_t>(x1, 0);
    const std::int64_t top = std::max<std::int64_t>(y1, 0);
    const std::int64_t right = std::min<std::int64_t>(x2, width_ - 1);
    const std::int64_t bottom = std::min<std::int64_t>(y2, height_ - 1);
    for (std::int64_t y = top; y <= bottom; ++y) {
        for (std::int64_t x = left; x <= right; ++x) {
            pixels_[index(x, y)] = value;
        }
    }
}

void Canvas::paintLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    if (x0 == x1 && y0 == y1) {
        return;
    }
    bool xMajor = true;
    const MajorAxisLine line = makeMajorAxisLine(x0, y0, x1, y1, xMajor);

    // Only centres whose stamp reaches the surface matter; find the steps that land there
    // instead of walking a line that may run millions of pixels outside.
    const std::int64_t before = stampBefore();
    const std::int64_t after = stampAfter();
    const Range columns{-after, width_ - 1 + before};
    const Range rows{-after, height_ - 1 + before};
    const Range majorAllowed = xMajor ? columns : rows;
    const Range minorAllowed = xMajor ? rows : columns;

    Range steps{0, line.majorLength - 1};
    steps = intersect(steps, stepsWithin(line.majorStart, line.majorStep, majorAllowed));
    const Range offsets = stepsWithin(line.minorStart, line.minorStep, minorAllowed);
    steps = intersect(steps, line.stepsWithOffsets(offsets));
    if (steps.empty()) {
        return;
    }

    // Bresenham from the first visible step: offset and remainder of the rounding division.
    const std::int64_t denominator = line.offsetDenominator();
    const Wide numerator = line.offsetNumerator(steps.first);
    std::int64_t offset = static_cast<std::int64_t>(numerator / denominator);
    std::int64_t remainder = static_cast<std::int64_t>(numerator % denominator);
    const std::int64_t increment = 2 * line.minorLength;
    const std::uint32_t ink = toPixel(penColor_);

    for (std::int64_t k = steps.first; k <= steps.last; ++k) {
        const std::int64_t major = line.majorStart + line.majorStep * k;
        const std::int64_t minor = line.minorStart + line.minorStep * offset;
        const std::int64_t x = xMajor ? major : minor;
        const std::int64_t y = xMajor ? minor : major;
        fillBlock(x - before, y - before, x + after, y + after, ink);
        remainder += increment;
        if (remainder >= denominator) {
            remainder -= denominator;
            ++offset;
        }
    }
}

}  // namespace pelmor
