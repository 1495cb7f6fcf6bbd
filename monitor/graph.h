// The history graph: a fixed world rectangle mapped onto the graph surface.
#pragma once

#include <cstdint>

#include "monitor/canvas.h"
#include "monitor/history_log.h"

namespace pelmor {

struct WorldRect {
    double Left, Top, Right, Bottom;
};

struct ViewRect {
    std::int32_t Left, Top, Right, Bottom;
};

struct PixelPoint {
    int X, Y;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

inline constexpr WorldRect kGraphWorld{-1.0, 103.0, 181.0, -3.0};
inline constexpr int kGraphWidth = 94;  // Image1 in the window's layout
inline constexpr int kGraphHeight = 32;

inline constexpr TColor kGridLight = 0x00C8C8C8;  // minor grid lines
inline constexpr TColor kGridDark = 0x007F7F7F;   // 50 % line, half-hour lines, frame
inline constexpr TColor kGridHour = clBlack;      // hour lines
inline constexpr TColor kTrace = clBlue;

// World point to pixel, truncating toward zero.
PixelPoint worldToPixel(const WorldRect& world, const ViewRect& view, double x, double y);

// A line, or with outline non-zero the outline of the rectangle with these corners; leaves the
// pen colour and width set.
void DrawWorldLine(Canvas& canvas, const WorldRect& world, const ViewRect& view, double x1,
                   double y1, double x2, double y2, TColor color, std::int32_t width,
                   std::int32_t outline);

// Paints the whole surface white, keeping the pen and brush colours.
void ClearGraph(Canvas& canvas);

// Redraws the whole graph: background, grid, frame and the trace of LogData[0..LogCount).
void DrawGraph(Canvas& canvas, const WorldRect& world, const ViewRect& view,
               const LogBuffer& LogData, std::int32_t LogCount);

}  // namespace pelmor
