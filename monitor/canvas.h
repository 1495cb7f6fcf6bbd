// A 32-bit pixel surface with the pen, brush, line and rectangle rules of the Windows GDI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "monitor/colors.h"

namespace pelmor {

class Canvas {
public:
    // A surface of width by height pixels, all white; pen black width 1, brush white.
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // The pixel at (x, y) as a TColor; (x, y) must lie on the surface.
    TColor pixel(int x, int y) const;
    // Rows top to bottom, each pixel 0xFFRRGGBB (the layout of a 32-bit RGB image).
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

    TColor penColor() const { return penColor_; }
    void setPenColor(TColor color) { penColor_ = color; }
    int penWidth() const { return penWidth_; }
    void setPenWidth(int width) { penWidth_ = width; }
    TColor brushColor() const { return brushColor_; }
    void setBrushColor(TColor color) { brushColor_ = color; }

    // Sets the current position, as MoveToEx.
    void moveTo(int x, int y);
    // Paints the line from the current position to (x, y) without its end pixel, as LineTo;
    // (x, y) becomes the current position.
    void lineTo(int x, int y);
    // Outlines with the pen and fills with the brush, as Rectangle: with a 1-pixel pen it
    // covers x1..x2-1 and y1..y2-1.
    void rectangle(int x1, int y1, int x2, int y2);

private:
    std::size_t index(std::int64_t x, std::int64_t y) const;
    // The pen's square stamp reaches this far before and after the pixel it is centred on.
    std::int64_t stampBefore() const;
    std::int64_t stampAfter() const;
    // Sets the pixels of x1..x2, y1..y2 (inclusive) that lie on the surface.
    void fillBlock(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                   std::uint32_t value);
    void paintLine(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);

    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
    TColor penColor_ = clBlack;
    int penWidth_ = 1;
    TColor brushColor_ = clWhite;
    int currentX_ = 0;
    int currentY_ = 0;
};

}  // namespace pelmor
