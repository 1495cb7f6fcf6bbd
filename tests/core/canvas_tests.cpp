// The pixel surface: colour layout, the line rule in every direction, rectangles and clipping.
#include "monitor/canvas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pelmor {
namespace {

using Pixel = std::pair<int, int>;  // (x, y)
using PixelSet = std::set<Pixel>;

// The three colour bytes differ, so a swapped channel order would change the value, and it is not
// white, so on a fresh canvas a pixel of this colour was painted by the test.
constexpr TColor kInk = 0x00336699;
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();

// Reads through pixel(), which reports a TColor, and collects positions in a set, so two results
// compare equal whatever order their pixels were painted in. A line painted in another colour
// shows up here as missing pixels.
PixelSet pixelsOfColor(const Canvas& canvas, TColor color) {
    PixelSet found;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.pixel(x, y) == color) {
                found.insert({x, y});
            }
        }
    }
    return found;
}

// Each call starts from a fresh white canvas with the default pen width of 1, so no earlier line
// can leak into the result. The end points may lie off the surface; the set then holds just the
// visible part.
PixelSet drawLine(int width, int height, Pixel from, Pixel to) {
    Canvas canvas(width, height);
    canvas.setPenColor(kInk);
    canvas.moveTo(from.first, from.second);
    canvas.lineTo(to.first, to.second);
    return pixelsOfColor(canvas, kInk);
}

// The line rule stated directly: along the major axis every pixel from the start up to the
// end (excluded); across it the pixel nearest the ideal line, halves toward the start. Only
// the major coordinates on the surface are visited, so far-out lines stay cheap here too.
PixelSet referenceLine(int width, int height, Pixel from, Pixel to) {
    // Widened to 64 bits before subtracting, since two int coordinates can lie further apart than
    // an int can hold. The products below need it too: deltas of 1599999 and 1999999 multiply to
    // about 3.2 million million.
    const std::int64_t dx = std::int64_t{to.first} - from.first;
    const std::int64_t dy = std::int64_t{to.second} - from.second;
    // An exact diagonal counts as x-major. The choice does not matter there, because the offset
    // then equals the step and both readings give the same pixels.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const std::int64_t length = std::max(std::abs(dx), std::abs(dy));
    const std::int64_t majorStart = xMajor ? from.first : from.second;
    const std::int64_t minorStart = xMajor ? from.second : from.first;
    const std::int64_t majorDelta = xMajor ? dx : dy;
    const std::int64_t minorDelta = xMajor ? dy : dx;
    const int majorSize = xMajor ? width : height;
    const int minorSize = xMajor ? height : width;

    PixelSet expected;
    for (int major = 0; major < majorSize; ++major) {
        // Counts pixels from the start in the direction of travel, so a reversed line is measured
        // from its own start. From (5, 2) to (0, 0), column 3 gives (3 - 5) * -1 = 2.
        const std::int64_t step = (major - majorStart) * (majorDelta < 0 ? -1 : 1);
        // Skips what lies behind the start and the end pixel itself. A line of length 0 skips
        // every coordinate here, which also keeps the divisions below from dividing by zero.
        if (step < 0 || step >= length) {
            continue;
        }
        // Integer arithmetic keeps the rule exact. From (5, 2) to (0, 0) at step 2: along is 4, 4
        // / 5 is 0, and the remainder doubled, 8, exceeds 5, so the offset becomes 1 and the pixel
        // is (3, 1).
        const std::int64_t along = step * std::abs(minorDelta);  // offset times length
        std::int64_t offset = along / length;
        if (2 * (along % length) > length) {
            ++offset;  // exactly half stays nearer the start
        }
        // The sign is applied after rounding the magnitude, so a half stays on the start's side
        // whether the line rises or falls.
        const std::int64_t minor = minorStart + (minorDelta < 0 ? -offset : offset);
        // Checked while still 64 bits wide, so the cast to int below cannot lose anything.
        if (minor >= 0 && minor < minorSize) {
            const int m = static_cast<int>(minor);
            expected.insert(xMajor ? Pixel{major, m} : Pixel{m, major});
        }
    }
    return expected;
}

PixelSet offsetsFrom(Pixel origin, std::vector<Pixel> offsets) {
    PixelSet result;
    for (const auto& [dx, dy] : offsets) {
        result.insert({origin.first + dx, origin.second + dy});
    }
    return result;
}

TEST(CanvasTest, StartsWhiteWithBlackPenAndWhiteBrush) {
    const Canvas canvas(5, 3);
    EXPECT_EQ(canvas.width(), 5);
    EXPECT_EQ(canvas.height(), 3);
    EXPECT_EQ(canvas.penColor(), clBlack);
    EXPECT_EQ(canvas.penWidth(), 1);
    EXPECT_EQ(canvas.brushColor(), clWhite);
    // White has the same value in every channel, so this shows that the surface is filled and
    // opaque but not the channel order; the next test covers that.
    EXPECT_THAT(canvas.pixels(), ::testing::Each(0xFFFFFFFFu));
}

TEST(CanvasTest, StoresRgbButReportsTColor) {
    Canvas canvas(4, 3);
    canvas.setPenColor(kInk);  // red 0x99, green 0x66, blue 0x33
    canvas.moveTo(1, 2);
    canvas.lineTo(2, 2);
    // Pixels are stored row by row, so (1, 2) on a surface 4 wide is element 9. The stored word
    // holds opacity, red, green, blue from the top byte down, while the TColor has blue above
    // green above red.
    EXPECT_EQ(canvas.pixels()[2 * 4 + 1], 0xFF996633u);
    EXPECT_EQ(canvas.pixel(1, 2), kInk);
    // The end pixel of the line, which lineTo leaves out.
    EXPECT_EQ(canvas.pixel(2, 2), clWhite);
}

struct LineCase {
    std::string name;
    Pixel from;
    Pixel to;
    std::vector<Pixel> expected;
};

// GoogleTest finds this overload by its name and argument type and uses it to show a failing case
// by name instead of dumping its members.
void PrintTo(const LineCase& line, std::ostream* out) {
    *out << line.name;
}

class LineRuleTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRuleTest, PaintsExactlyTheseLinePixels) {
    const LineCase& line = GetParam();
    const PixelSet expected(line.expected.begin(), line.expected.end());
    // No coordinate in the cases exceeds 8, so a 12 by 12 surface shows every pixel and clipping
    // plays no part here.
    EXPECT_EQ(drawLine(12, 12, line.from, line.to), expected);
}

// Worked by hand. Forward and reverse runs of one line differ only in the omitted end pixel
// and, where the ideal line passes halfway between two pixels, in the side taken there.
INSTANTIATE_TEST_SUITE_P(
    HandWorked, LineRuleTest,
    ::testing::Values(
        LineCase{"RightOmitsEnd", {1, 5}, {6, 5}, {{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}},
        LineCase{"LeftOmitsEnd", {6, 5}, {1, 5}, {{6, 5}, {5, 5}, {4, 5}, {3, 5}, {2, 5}}},
        LineCase{"Down", {3, 1}, {3, 4}, {{3, 1}, {3, 2}, {3, 3}}},
        LineCase{"Up", {3, 4}, {3, 1}, {{3, 4}, {3, 3}, {3, 2}}},
        LineCase{"OnePixelStep", {7, 7}, {8, 7}, {{7, 7}}},
        LineCase{"Diagonal", {1, 1}, {5, 5}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        LineCase{"AntiDiagonalBack", {5, 1}, {1, 5}, {{5, 1}, {4, 2}, {3, 3}, {2, 4}}},
        // y = 0.4 x: rounds 0, 0, 1, 1, 2.
        LineCase{"Shallow", {0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        LineCase{"ShallowBack", {5, 2}, {0, 0}, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}}},
        LineCase{"Steep", {0, 0}, {2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        LineCase{"SteepBack", {2, 5}, {0, 0}, {{2, 5}, {2, 4}, {1, 3}, {1, 2}, {0, 1}}},
        // Halfway at x = 2 (y = 0.5): forward keeps row 0, backward keeps row 1.
        LineCase{"TieShallow", {0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
        LineCase{"TieShallowBack", {4, 1}, {0, 0}, {{4, 1}, {3, 1}, {2, 1}, {1, 0}}},
        LineCase{"TieSteep", {0, 0}, {1, 4}, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
        LineCase{"TieSteepBack", {1, 4}, {0, 0}, {{1, 4}, {1, 3}, {1, 2}, {0, 1}}},
        LineCase{"SamePoint", {4, 4}, {4, 4}, {}}),
    [](const auto& lineInfo) { return lineInfo.param.name; });

// Measured from its start, a line looks the same in all eight octants: the halfway rule
// favours the start, which every mirror image keeps.
TEST(CanvasLineTest, AllEightOctantsMirrorTheFirst) {
    // Offsets reach at most 5 either way, so the mirrored lines stay within 1 to 11 and none is
    // clipped.
    const Pixel centre{6, 6};
    const std::vector<std::pair<Pixel, std::vector<Pixel>>> baseLines = {
        {{5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {{4, 1}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},  // with a halfway tie
        {{5, 5}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
    };
    for (const auto& [end, offsets] : baseLines) {
        for (const bool swapAxes : {false, true}) {
            for (const int sx : {1, -1}) {
                for (const int sy : {1, -1}) {
                    const auto place = [&](Pixel p) {
                        // Swapping the axes first and then flipping each sign gives the eight
                        // images. The end (5, 2) with the swap and sx = -1 becomes (-2, 5), so
                        // that line runs from (6, 6) to (4, 11).
                        const Pixel turned = swapAxes ? Pixel{p.second, p.first} : p;
                        return Pixel{sx * turned.first, sy * turned.second};
                    };
                    std::vector<Pixel> expected;
                    for (const Pixel& p : offsets) {
                        // The end point and the expected pixels go through the same mapping, so an
                        // octant with its own rounding would show up as a difference.
                        expected.push_back(place(p));
                    }
                    const Pixel delta = place(end);
                    const Pixel to{centre.first + delta.first, centre.second + delta.second};
                    EXPECT_EQ(drawLine(12, 12, centre, to), offsetsFrom(centre, expected))
                        << "to (" << to.first << ", " << to.second << ")";
                }
            }
        }
    }
}

// Every line between points of a grid reaching past all four edges of a small surface, so
// that each octant meets each kind of clipping, compared with the rule stated directly.
TEST(CanvasLineTest, MatchesTheRuleForAllShortLinesIncludingClipped) {
    constexpr int kWidth = 9;
    constexpr int kHeight = 7;
    std::vector<Pixel> points;
    // The points span x from -4 to 12 and y from -4 to 10, 255 in all, which gives 65025 ordered
    // pairs. Both directions of each line and lines of zero length are among them.
    for (int y = -4; y <= kHeight + 3; ++y) {
        for (int x = -4; x <= kWidth + 3; ++x) {
            points.push_back({x, y});
        }
    }
    int mismatches = 0;
    for (const Pixel& from : points) {
        for (const Pixel& to : points) {
            if (drawLine(kWidth, kHeight, from, to) != referenceLine(kWidth, kHeight, from, to)) {
                ADD_FAILURE() << "(" << from.first << ", " << from.second << ") to (" << to.first
                              << ", " << to.second << ")";
                // Stops after ten failures, since one wrong octant would otherwise report
                // thousands of lines.
                if (++mismatches == 10) {
                    return;
                }
            }
        }
    }
}

TEST(CanvasLineTest, LongClippedLinesMatchTheRule) {
    // Both ends of each line lie off the 40 by 30 surface, so the row or column where it enters
    // depends on the part clipped away. In the last one, column 0 is exactly halfway and stays on
    // row 5, while column 1 is past halfway and takes row 4.
    const std::vector<std::pair<Pixel, Pixel>> lines = {
        {{2, -29}, {5, 10'000}},
        {{5, 10'000}, {2, -29}},
        {{-1'000'000, 3}, {1'000'000, 7}},
        {{1'000'000, 7}, {-1'000'000, 3}},
        {{-799'980, -999'985}, {800'019, 1'000'014}},
        {{30, -500'000'000}, {-20, 500'000'000}},
        {{-1'000'000'000, 5}, {1'000'000'000, 4}},
    };
    for (const auto& [from, to] : lines) {
        const PixelSet drawn = drawLine(40, 30, from, to);
        // Two empty sets would also compare equal, so this makes sure that each line really
        // crosses the surface.
        EXPECT_FALSE(drawn.empty()) << "(" << from.first << ", " << from.second << ")";
        EXPECT_EQ(drawn, referenceLine(40, 30, from, to))
            << "(" << from.first << ", " << from.second << ") to (" << to.first << ", " << to.second
            << ")";
    }
}

// Walking such a line pixel by pixel would take over four thousand million steps, and its length
// does not fit in an int. The expected pixels are written out directly instead of coming from
// referenceLine.
TEST(CanvasLineTest, ExtremeCoordinatesAreClippedNotWalked) {
    PixelSet diagonal;
    PixelSet row;
    for (int i = 0; i < 8; ++i) {
        diagonal.insert({i, i});
        row.insert({i, 3});
    }
    EXPECT_EQ(drawLine(8, 8, {kIntMin, kIntMin}, {kIntMax, kIntMax}), diagonal);
    EXPECT_EQ(drawLine(8, 8, {kIntMax, kIntMax}, {kIntMin, kIntMin}), diagonal);
    EXPECT_EQ(drawLine(8, 8, {kIntMin, 3}, {kIntMax, 3}), row);
    // The column lies far left of the surface and the row in the next check just above it, so
    // neither line has a visible pixel, however long it is.
    EXPECT_TRUE(drawLine(8, 8, {kIntMin, kIntMax}, {kIntMin, kIntMin}).empty());
    EXPECT_TRUE(drawLine(8, 8, {-5, -3}, {kIntMax, -3}).empty());
}

TEST(CanvasLineTest, LineToMovesTheCurrentPositionSoJoinedLinesMeet) {
    Canvas canvas(10, 10);
    canvas.setPenColor(kInk);
    canvas.moveTo(1, 1);
    canvas.lineTo(4, 1);
    canvas.lineTo(4, 3);
    canvas.lineTo(1, 3);
    // moveTo breaks the chain: nothing is painted between (1, 3) and (8, 8).
    canvas.moveTo(8, 8);
    canvas.lineTo(8, 6);
    // Each end pixel is painted by the next line that starts there; (1, 3) and (8, 6) are not.
    EXPECT_EQ(
        pixelsOfColor(canvas, kInk),
        (PixelSet{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}, {3, 3}, {2, 3}, {8, 8}, {8, 7}}));
}

TEST(CanvasLineTest, WidePenPaintsASquareAroundEachPixel) {
    Canvas canvas(10, 10);
    canvas.setPenColor(kInk);
    canvas.setPenWidth(3);
    canvas.moveTo(2, 0);
    canvas.lineTo(6, 0);  // columns 2..5, stamps reach 1..6 and rows -1..1
    // The stamps' row -1 falls off the surface, which leaves six columns on rows 0 and 1.
    PixelSet expected;
    for (int x = 1; x <= 6; ++x) {
        expected.insert({x, 0});
        expected.insert({x, 1});
    }
    EXPECT_EQ(pixelsOfColor(canvas, kInk), expected);

    // A centre just off the surface still reaches onto it.
    Canvas edge(10, 10);
    edge.setPenColor(kInk);
    edge.setPenWidth(3);
    edge.moveTo(-1, 5);
    edge.lineTo(-1, 7);
    // The line's own pixels are (-1, 5) and (-1, 6), and their stamps cover columns -2 to 0 and
    // rows 4 to 7. Clipping the line before widening it would lose column 0 entirely.
    EXPECT_EQ(pixelsOfColor(edge, kInk), (PixelSet{{0, 4}, {0, 5}, {0, 6}, {0, 7}}));
}

TEST(CanvasLineTest, PenWidthBelowOnePaintsLikeOne) {
    for (const int width : {0, -3}) {
        Canvas canvas(6, 6);
        canvas.setPenColor(kInk);
        canvas.setPenWidth(width);
        canvas.moveTo(0, 2);
        canvas.lineTo(3, 2);
        EXPECT_EQ(pixelsOfColor(canvas, kInk), (PixelSet{{0, 2}, {1, 2}, {2, 2}}));
    }
}

// Pen and brush differ from each other and from white, so picture() can tell outline, filling and
// untouched surface apart.
constexpr TColor kPen = clRed;
constexpr TColor kBrush = clBlue;

// The surface as text, one character a pixel: '.' white, 'P' pen, 'B' brush.
std::vector<std::string> picture(const Canvas& canvas) {
    std::vector<std::string> rows;
    for (int y = 0; y < canvas.height(); ++y) {
        std::string row;
        for (int x = 0; x < canvas.width(); ++x) {
            const TColor c = canvas.pixel(x, y);
            // Any other colour becomes '?', which matches no expected picture and so makes the
            // comparison fail.
            row.push_back(c == kPen ? 'P' : c == kBrush ? 'B' : c == clWhite ? '.' : '?');
        }
        rows.push_back(row);
    }
    return rows;
}

// Uses a fresh surface 7 wide and 6 high each time, so expected pictures are six strings of seven
// characters.
std::vector<std::string> drawRectangle(int x1, int y1, int x2, int y2, int penWidth = 1) {
    Canvas canvas(7, 6);
    canvas.setPenColor(kPen);
    canvas.setBrushColor(kBrush);
    canvas.setPenWidth(penWidth);
    canvas.rectangle(x1, y1, x2, y2);
    return picture(canvas);
}

TEST(CanvasRectangleTest, CoversUpToButNotIncludingTheSecondCorner) {
    // Corners (1, 1) and (6, 5) cover columns 1 to 5 and rows 1 to 4; the brush fills columns 2 to
    // 4 of rows 2 and 3.
    const std::vector<std::string> expected = {
        ".......",  //
        ".PPPPP.",  //
        ".PBBBP.",  //
        ".PBBBP.",  //
        ".PPPPP.",  //
        ".......",
    };
    EXPECT_EQ(drawRectangle(1, 1, 6, 5), expected);
    // Reversed corners are put in order first.
    EXPECT_EQ(drawRectangle(6, 5, 1, 1), expected);
    // Here one axis is reversed and the other is not, so x and y must be ordered independently.
    // Leaving out the larger bound without ordering first would shift the picture by a pixel.
    EXPECT_EQ(drawRectangle(6, 1, 1, 5), expected);
    EXPECT_EQ(drawRectangle(1, 5, 6, 1), expected);
}

TEST(CanvasRectangleTest, ThinRectanglesAreAllOutline) {
    // Two pixels each way leave no room inside the outline, so no brush pixel appears; the next
    // call shrinks this to a single pen pixel.
    EXPECT_EQ(drawRectangle(2, 1, 4, 3),
              (std::vector<std::string>{".......", "..PP...", "..PP...", ".......", ".......",
                                        "......."}));
    EXPECT_EQ(drawRectangle(3, 2, 4, 3),
              (std::vector<std::string>{".......", ".......", "...P...", ".......", ".......",
                                        "......."}));
}

TEST(CanvasRectangleTest, EmptyRectanglesPaintNothing) {
    const std::vector<std::string> blank(6, ".......");
    // Equal bounds on one axis cover no column, and in the next call no row. Not even an outline
    // is drawn.
    EXPECT_EQ(drawRectangle(2, 1, 2, 5), blank);
    EXPECT_EQ(drawRectangle(1, 3, 6, 3), blank);
}

TEST(CanvasRectangleTest, ClipsAtTheEdges) {
    // Outline just outside on every side: only the brush shows.
    EXPECT_EQ(drawRectangle(-1, -1, 8, 7), std::vector<std::string>(6, "BBBBBBB"));
    // The width here does not fit in an int, so this also fails if the size is computed in that
    // type before clipping.
    EXPECT_EQ(drawRectangle(kIntMin, kIntMin, kIntMax, kIntMax),
              std::vector<std::string>(6, "BBBBBBB"));
    // The whole surface: outline on the outermost ring.
    EXPECT_EQ(drawRectangle(0, 0, 7, 6),
              (std::vector<std::string>{"PPPPPPP", "PBBBBBP", "PBBBBBP", "PBBBBBP", "PBBBBBP",
                                        "PPPPPPP"}));
    // The left and bottom edges lie off the surface. Only the top edge on row 2 and the right edge
    // on column 2 remain visible.
    EXPECT_EQ(drawRectangle(-10'000, 2, 3, 10'000),
              (std::vector<std::string>{".......", ".......", "PPP....", "BBP....", "BBP....",
                                        "BBP...."}));
    EXPECT_EQ(drawRectangle(10, 0, 20, 6), std::vector<std::string>(6, "......."));
}

TEST(CanvasRectangleTest, WidePenWidensTheOutline) {
    // The outline runs along columns 1 and 5 and rows 1 and 4. Width 3 adds a pixel on both sides,
    // so rows 0 to 2 and 3 to 5 meet and no brush is left.
    EXPECT_EQ(drawRectangle(1, 1, 6, 5, 3),
              (std::vector<std::string>{"PPPPPPP", "PPPPPPP", "PPPPPPP", "PPPPPPP", "PPPPPPP",
                                        "PPPPPPP"}));
    // An even width cannot be centred: the extra pixel goes right and down. Column 0 widens to 0
    // and 1, while column 6 can only widen off the surface.
    EXPECT_EQ(drawRectangle(0, 0, 7, 6, 2),
              (std::vector<std::string>{"PPPPPPP", "PPPPPPP", "PPBBBBP", "PPBBBBP", "PPBBBBP",
                                        "PPPPPPP"}));
}

TEST(CanvasRectangleTest, LeavesTheCurrentPositionAlone) {
    Canvas canvas(7, 6);
    canvas.setPenColor(kPen);
    canvas.setBrushColor(kBrush);
    canvas.moveTo(0, 5);
    canvas.rectangle(2, 0, 5, 3);
    // The line after this still starts at (0, 5) and paints columns 0 to 2 of row 5. Had
    // rectangle() moved the position, the line would start elsewhere.
    canvas.lineTo(3, 5);
    EXPECT_EQ(picture(canvas), (std::vector<std::string>{"..PPP..", "..PBP..", "..PPP..", ".......",
                                                         ".......", "PPP...."}));
}

}  // namespace
}  // namespace pelmor
