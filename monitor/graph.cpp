// The history graph: grid, frame and charge trace drawn in world coordinates.
#include "monitor/graph.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace pelmor {

namespace {

// Truncation toward zero, held to the int range so that far-out points stay defined.
int truncateToPixel(double value) {
    // std::clamp would hand a NaN through, and converting that to int is undefined.
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), lowest, highest));
}

// The fraction of the world extent, times the pixel extent, plus the pixel origin: in this
// order, so that whole world values give the same pixels as exact arithmetic would.
int worldToPixelAxis(double value, double worldStart, double worldEnd, std::int32_t viewStart,
                     std::int32_t viewEnd) {
    // A world whose top exceeds its bottom needs no special case, as both differences turn
    // negative: in kGraphWorld y = 50 gives -53 / -106 = 0.5, which is pixel 16 in a view from 0
    // to 32. The two world edges must differ.
    const double fraction = (value - worldStart) / (worldEnd - worldStart);
    const double extent = static_cast<double>(viewEnd - viewStart);
    return truncateToPixel(fraction * extent + static_cast<double>(viewStart));
}

// 30, 90 and 150 get the half-hour colour, 60 and 120 the hour colour, other tens the light one.
TColor verticalGridColor(double x) {
    const int minute = static_cast<int>(x);
    if (minute % 30 != 0) {
        return kGridLight;
    }
    if (minute % 60 != 0) {
        return kGridDark;
    }
    return kGridHour;
}

void drawHorizontalGrid(Canvas& canvas, const WorldRect& world, const ViewRect& view) {
    // 0 and 100 are left to the frame. Steps of ten are exact in a double, so the comparison with
    // 50.0 is reliable.
    for (double y = 10.0; y < 100.0; y += 10.0) {
        const TColor color = (y == 50.0) ? kGridDark : kGridLight;
        DrawWorldLine(canvas, world, view, 0.0, y, 180.0, y, color, 1, 0);
    }
}

void drawVerticalGrid(Canvas& canvas, const WorldRect& world, const ViewRect& view) {
    for (double x = 10.0; x < 180.0; x += 10.0) {
        // lineTo leaves out the end pixel at y = 0; the frame, drawn afterwards, covers that row.
        DrawWorldLine(canvas, world, view, x, 100.0, x, 0.0, verticalGridColor(x), 1, 0);
    }
}

void drawFrame(Canvas& canvas, const WorldRect& world, const ViewRect& view) {
    DrawWorldLine(canvas, world, view, 0.0, 100.0, 180.0, 0.0, kGridDark, 1, 1);
}

void drawTrace(Canvas& canvas, const WorldRect& world, const ViewRect& view,
               const LogBuffer& LogData, std::int32_t LogCount) {
    // The count never exceeds the buffer; the bound only keeps a corrupt count from reading
    // past it.
    const std::int32_t count = std::min(LogCount, kLogCapacity);
    // A segment needs a predecessor, so a count of 0 or 1 draws nothing. The index serves as x:
    // the oldest entry is at the left, and a trim shifts the trace left.
    for (std::int32_t i = 1; i < count; ++i) {
        const auto previous = static_cast<std::size_t>(i - 1);
        const auto current = static_cast<std::size_t>(i);
        DrawWorldLine(canvas, world, view, static_cast<double>(i - 1),
                      static_cast<double>(LogData[previous]), static_cast<double>(i),
                      static_cast<double>(LogData[current]), kTrace, 1, 0);
    }
}

}  // namespace

PixelPoint worldToPixel(const WorldRect& world, const ViewRect& view, double x, double y) {
    return {worldToPixelAxis(x, world.Left, world.Right, view.Left, view.Right),
            worldToPixelAxis(y, world.Top, world.Bottom, view.Top, view.Bottom)};
}

void DrawWorldLine(Canvas& canvas, const WorldRect& world, const ViewRect& view, double x1,
                   double y1, double x2, double y2, TColor color, std::int32_t width,
                   std::int32_t outline) {
    const PixelPoint start = worldToPixel(world, view, x1, y1);
    const PixelPoint end = worldToPixel(world, view, x2, y2);
    canvas.setPenColor(color);
    canvas.setPenWidth(width);
    canvas.moveTo(start.X, start.Y);
    if (outline == 0) {
        canvas.lineTo(end.X, end.Y);
        return;
    }
    // Each side omits its end pixel, but the next side starts there, and the last one returns to
    // the start, so a rectangle with width and height gets all four corners.
    canvas.lineTo(end.X, start.Y);
    canvas.lineTo(end.X, end.Y);
    canvas.lineTo(start.X, end.Y);
    canvas.lineTo(start.X, start.Y);
}

void ClearGraph(Canvas& canvas) {
    const TColor penColor = canvas.penColor();
    const TColor brushColor = canvas.brushColor();
    // rectangle draws its border with the pen, so the pen must be white as well as the brush.
    canvas.setPenColor(clWhite);
    canvas.setBrushColor(clWhite);
    // The right and bottom edges are exclusive, so passing the full size reaches exactly the last
    // column and row.
    canvas.rectangle(0, 0, canvas.width(), canvas.height());
    canvas.setPenColor(penColor);
    canvas.setBrushColor(brushColor);
}

void DrawGraph(Canvas& canvas, const WorldRect& world, const ViewRect& view,
               const LogBuffer& LogData, std::int32_t LogCount) {
    // Later layers paint over earlier ones: vertical lines win at grid crossings, and the trace
    // stays on top of everything.
    ClearGraph(canvas);
    drawHorizontalGrid(canvas, world, view);
    drawVerticalGrid(canvas, world, view);
    drawFrame(canvas, world, view);
    drawTrace(canvas, world, view, LogData, LogCount);
}

}  // namespace pelmor
