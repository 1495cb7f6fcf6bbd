// The history graph: world-to-pixel mapping, the fixed grid and frame, the trace, and whole
// pictures compared with stored images.
#include "monitor/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ppm.h"
#include "tests/support/test_data.h"

namespace pelmor {
namespace {

// The view is the whole surface, with its right and bottom edges one past the last pixel. World x
// from -1 to 181 spreads over columns 0 to 94, and world y from 103 down to -3 over rows 0 to 32.
constexpr ViewRect kView{0, 0, kGraphWidth, kGraphHeight};

// The buffer starts zeroed and only the history's own length is passed on, so the unused zeros
// must not be drawn. The copy does not check its room: a history must not be longer than
// LogBuffer.
Canvas drawHistory(const std::vector<std::int32_t>& history) {
    LogBuffer data{};
    std::copy(history.begin(), history.end(), data.begin());
    Canvas canvas(kGraphWidth, kGraphHeight);
    DrawGraph(canvas, kGraphWorld, kView, data, static_cast<std::int32_t>(history.size()));
    return canvas;
}

// 100 % falling to about 15 % over three hours, with half an hour on the charger between.
std::vector<std::int32_t> dischargeHistory() {
    std::vector<std::int32_t> history;
    for (std::int32_t minute = 0; minute < 179; ++minute) {
        std::int32_t charge = 0;
        // Integer steps: the fall ends at 100 - 69 * 45 / 70 = 56 in minute 69, charging starts at
        // 55 in minute 70, and the second fall starts at 90 in minute 100.
        if (minute < 70) {
            charge = 100 - minute * 45 / 70;
        } else if (minute < 100) {
            charge = 55 + (minute - 70) * 35 / 30;
        } else {
            charge = 90 - (minute - 100) * 75 / 78;
        }
        // Every seventh minute dips by one percent, so the trace has small steps to join. Minute
        // 178 is one of them: 90 - 75 = 15 becomes 14.
        history.push_back(charge - (minute % 7 == 3 ? 1 : 0));
    }
    return history;
}

// Ramps and jumps that leave the plotted range above and below, joined straight between these
// (minute, charge) points.
std::vector<std::int32_t> outOfRangeHistory() {
    const std::vector<std::pair<std::int32_t, std::int32_t>> points = {
        {0, 50},   {20, 200}, {35, 200}, {36, -20},   {60, -20},
        {61, 150}, {80, 0},   {81, 100}, {100, -100}, {120, 60}};
    std::vector<std::int32_t> history;
    // Each segment writes its first minute but not its last, so a shared point is written once, by
    // the segment that starts there. This gives minutes 0 to 119.
    for (std::size_t p = 1; p < points.size(); ++p) {
        const auto [fromMinute, fromCharge] = points[p - 1];
        const auto [toMinute, toCharge] = points[p];
        for (std::int32_t minute = fromMinute; minute < toMinute; ++minute) {
            // Multiplies before dividing, to keep the slope in whole numbers. Minute 1 is 50 + 150
            // * 1 / 20 = 57.
            history.push_back(fromCharge + (toCharge - fromCharge) * (minute - fromMinute) /
                                               (toMinute - fromMinute));
        }
    }
    // No segment starts at the last point, so it is added by hand as minute 120.
    history.push_back(points.back().second);
    return history;
}

TEST(WorldToPixelTest, GridValuesLandOnTheirColumnsAndRows) {
    // One column for each tenth minute from 0 to 180. For x = 30, (30 + 1) * 94 / 182 is 16.01, so
    // column 16.
    const std::vector<int> columns = {0,  5,  10, 16, 21, 26, 31, 36, 41, 47,
                                      52, 57, 62, 67, 72, 77, 83, 88, 93};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const double x = 10.0 * static_cast<double>(i);
        EXPECT_EQ(worldToPixel(kGraphWorld, kView, x, 50.0), (PixelPoint{columns[i], 16}))
            << "x = " << x;
    }
    // Charge grows upwards while rows grow downwards: 0 lands on row 31 and 100 on row 0.
    const std::vector<int> rows = {31, 28, 25, 22, 19, 16, 12, 9, 6, 3, 0};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double y = 10.0 * static_cast<double>(i);
        EXPECT_EQ(worldToPixel(kGraphWorld, kView, 90.0, y), (PixelPoint{47, rows[i]}))
            << "y = " << y;
    }
}

// Truncation toward zero, never floor: negative results move up toward zero.
TEST(WorldToPixelTest, TruncatesTowardZeroOutsideThePlottedRange) {
    EXPECT_EQ(worldToPixel(kGraphWorld, kView, 0.0, 200.0).Y, -29);   // -29.28
    EXPECT_EQ(worldToPixel(kGraphWorld, kView, 0.0, 150.0).Y, -14);   // -14.19
    EXPECT_EQ(worldToPixel(kGraphWorld, kView, 0.0, -20.0).Y, 37);    // 37.13
    EXPECT_EQ(worldToPixel(kGraphWorld, kView, -2.0, 0.0).X, 0);      // -0.52
    EXPECT_EQ(worldToPixel(kGraphWorld, kView, -100.0, 0.0).X, -51);  // -51.13
}

// Whole world values, as the graph passes them, give the pixels of exact arithmetic.
TEST(WorldToPixelTest, WholeValuesMatchExactArithmetic) {
    // Where the exact result is whole, a floating-point value slightly too small would be cut to
    // the pixel before. At v = 90 the exact x is 91 * 94 / 182 = 47, which must not become 46.
    for (int v = -400; v <= 600; ++v) {
        const double value = v;
        const int exactX = (v + 1) * 94 / 182;  // integer division truncates toward zero
        const int exactY = (v - 103) * 32 / -106;
        EXPECT_EQ(worldToPixel(kGraphWorld, kView, value, value), (PixelPoint{exactX, exactY}))
            << "value " << v;
    }
}

TEST(WorldToPixelTest, AddsTheViewOrigin) {
    const ViewRect view{10, 20, 104, 52};
    EXPECT_EQ(worldToPixel(kGraphWorld, view, -1.0, 103.0), (PixelPoint{10, 20}));
    EXPECT_EQ(worldToPixel(kGraphWorld, view, 181.0, -3.0), (PixelPoint{104, 52}));
    // The same world point lands on (47, 16) in kView; this view has the same size, so its origin
    // simply moves it to (57, 36).
    EXPECT_EQ(worldToPixel(kGraphWorld, view, 90.0, 50.0), (PixelPoint{57, 36}));
}

TEST(DrawWorldLineTest, DrawsALineAndLeavesThePenSet) {
    Canvas canvas(kGraphWidth, kGraphHeight);
    // x = 20 maps to column 10, which is the line's end and stays unpainted, so the trace colour
    // covers columns 0 to 9. The last argument is 0 for a plain line and 1 for an outline.
    DrawWorldLine(canvas, kGraphWorld, kView, 0.0, 50.0, 20.0, 50.0, kTrace, 1, 0);
    EXPECT_EQ(canvas.penColor(), kTrace);
    EXPECT_EQ(canvas.penWidth(), 1);
    for (int x = 0; x < kGraphWidth; ++x) {
        EXPECT_EQ(canvas.pixel(x, 16), x < 10 ? kTrace : clWhite) << "column " << x;
    }

    // Start and end fall on the same pixel, so there is no line to paint, yet the pen must still
    // take the new colour and width.
    DrawWorldLine(canvas, kGraphWorld, kView, 0.0, 0.0, 0.0, 0.0, kGridDark, 2, 0);
    EXPECT_EQ(canvas.penColor(), kGridDark);
    EXPECT_EQ(canvas.penWidth(), 2);
}

TEST(DrawWorldLineTest, OutlineClosesTheRectangle) {
    Canvas canvas(kGraphWidth, kGraphHeight);
    // Corners (10, 90) and (30, 60): columns 5..16, rows 3..12.
    DrawWorldLine(canvas, kGraphWorld, kView, 10.0, 90.0, 30.0, 60.0, kGridDark, 1, 1);
    for (int y = 0; y < kGraphHeight; ++y) {
        for (int x = 0; x < kGraphWidth; ++x) {
            // The far edges, column 16 and row 12, belong to the ring, unlike the second corner
            // given to Canvas::rectangle, which lies outside the painted area.
            const bool inside = x >= 5 && x <= 16 && y >= 3 && y <= 12;
            const bool onRing = inside && (x == 5 || x == 16 || y == 3 || y == 12);
            EXPECT_EQ(canvas.pixel(x, y), onRing ? kGridDark : clWhite) << x << ", " << y;
        }
    }
}

TEST(ClearGraphTest, PaintsEverythingWhiteAndKeepsPenAndBrush) {
    Canvas canvas(kGraphWidth, kGraphHeight);
    canvas.setBrushColor(clRed);
    // Reaches past every edge, so the whole surface is red beforehand and any pixel that clearing
    // misses shows.
    canvas.rectangle(-5, -5, 200, 200);
    // Set after painting and different from a new canvas's pen, so resetting to defaults would not
    // pass as keeping the pen.
    canvas.setPenColor(kTrace);
    canvas.setPenWidth(3);
    ClearGraph(canvas);
    EXPECT_TRUE(std::all_of(canvas.pixels().begin(), canvas.pixels().end(),
                            [](std::uint32_t p) { return p == 0xFFFFFFFFu; }));
    EXPECT_EQ(canvas.penColor(), kTrace);
    EXPECT_EQ(canvas.brushColor(), clRed);
    EXPECT_EQ(canvas.penWidth(), 3);
}

// The background as laid down pixel by pixel: grid rows over columns 0..92, grid columns
// over rows 0..30 drawn after them, then the frame on the outermost ring.
std::vector<TColor> expectedBackground() {
    std::vector<TColor> image(kGraphWidth * kGraphHeight, clWhite);
    const auto set = [&](int x, int y, TColor c) {
        // Row by row, the same order in which colorsOf() reads a canvas, so the two vectors
        // compare element by element.
        image[static_cast<std::size_t>(y * kGraphWidth + x)] = c;
    };
    // These are the rows of 10 to 90 percent, with 50 on row 16 in the darker colour. The lines
    // for 0 and 100 would fall on rows 31 and 0, which the frame covers.
    for (const int row : {28, 25, 22, 19, 16, 12, 9, 6, 3}) {
        for (int x = 0; x <= 92; ++x) {
            set(x, row, row == 16 ? kGridDark : kGridLight);
        }
    }
    // The columns of x = 10 to 170. Those at 60 and 120 take the hour colour, those at 30, 90 and
    // 150 the dark one. At a crossing the column wins over the row, since it is set later.
    const std::vector<std::pair<int, TColor>> columns = {
        {5, kGridLight},  {10, kGridLight}, {16, kGridDark},  {21, kGridLight}, {26, kGridLight},
        {31, kGridHour},  {36, kGridLight}, {41, kGridLight}, {47, kGridDark},  {52, kGridLight},
        {57, kGridLight}, {62, kGridHour},  {67, kGridLight}, {72, kGridLight}, {77, kGridDark},
        {83, kGridLight}, {88, kGridLight}};
    for (const auto& [column, color] : columns) {
        for (int y = 0; y <= 30; ++y) {
            set(column, y, color);
        }
    }
    // Must come last: the grid lines start on row 0 and column 0, and the frame has to replace
    // their colours there.
    for (int x = 0; x < kGraphWidth; ++x) {
        set(x, 0, kGridDark);
        set(x, kGraphHeight - 1, kGridDark);
    }
    for (int y = 0; y < kGraphHeight; ++y) {
        set(0, y, kGridDark);
        set(kGraphWidth - 1, y, kGridDark);
    }
    return image;
}

std::vector<TColor> colorsOf(const Canvas& canvas) {
    std::vector<TColor> image;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            image.push_back(canvas.pixel(x, y));
        }
    }
    return image;
}

TEST(DrawGraphTest, WithoutTwoEntriesThereIsOnlyGridAndFrame) {
    // One entry has no second one to be joined to, so not even its own pixel is traced.
    EXPECT_EQ(colorsOf(drawHistory({})), expectedBackground());
    EXPECT_EQ(colorsOf(drawHistory({50})), expectedBackground());
    EXPECT_EQ(colorsOf(drawHistory({0})), expectedBackground());
}

TEST(DrawGraphTest, RedrawsEverythingOverAnOldPicture) {
    Canvas canvas(kGraphWidth, kGraphHeight);
    // Leaves an outline and a filling in colours that the graph does not expect, so any part not
    // redrawn stays visible. The brush must come back unchanged.
    canvas.setPenColor(clRed);
    canvas.setBrushColor(clLime);
    canvas.rectangle(3, 3, 60, 20);
    LogBuffer data{};
    DrawGraph(canvas, kGraphWorld, kView, data, 0);
    EXPECT_EQ(colorsOf(canvas), expectedBackground());
    EXPECT_EQ(canvas.brushColor(), clLime);
}

TEST(DrawGraphTest, FullAndEmptyChargeLieOnTheFrame) {
    // Entries 100, 100, 0, 0 sit at columns 0, 1, 1, 2: (0, 0) and (1, 31) are traced, the
    // newest entry's own pixel (2, 31) is not.
    const Canvas canvas = drawHistory({100, 100, 0, 0});
    // This pixel belongs to the frame as well, so it also proves that the trace is drawn after the
    // frame.
    EXPECT_EQ(canvas.pixel(0, 0), kTrace);
    EXPECT_EQ(canvas.pixel(1, 31), kTrace);
    EXPECT_EQ(canvas.pixel(2, 31), kGridDark);
}

// Gives -1 when there is no trace at all, which no expected column matches.
int rightmostTraceColumn(const Canvas& canvas) {
    int rightmost = -1;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.pixel(x, y) == kTrace) {
                rightmost = std::max(rightmost, x);
            }
        }
    }
    return rightmost;
}

TEST(DrawGraphTest, AFullHistoryEndsAtColumn92) {
    EXPECT_EQ(worldToPixel(kGraphWorld, kView, 178.0, 50.0).X, 92);

    // A flat last segment stops one pixel short of the newest entry, at column 91.
    std::vector<std::int32_t> flat(179, 50);
    // Entry 177 lies on column 91 and entry 178 on column 92. The last segment is one pixel long
    // and omits its end, so it paints column 91 alone.
    const Canvas flatGraph = drawHistory(flat);
    EXPECT_EQ(rightmostTraceColumn(flatGraph), 91);
    EXPECT_EQ(flatGraph.pixel(92, 16), kGridDark);

    // A drop to 0 in the last minute reaches column 92 but not the newest pixel (92, 31).
    flat.back() = 0;
    const Canvas dropGraph = drawHistory(flat);
    // The segment from (91, 16) to (92, 31) is steep: it changes column once it is past halfway,
    // at row 24, and paints column 92 down to row 30.
    EXPECT_EQ(rightmostTraceColumn(dropGraph), 92);
    EXPECT_EQ(dropGraph.pixel(92, 31), kGridDark);
    EXPECT_EQ(dropGraph.pixel(92, 30), kTrace);
}

// All trace pixels form one 8-connected piece that passes through every entry but the newest.
TEST(DrawGraphTest, TheTraceIsUnbroken) {
    const std::vector<std::int32_t> history = dischargeHistory();
    const Canvas canvas = drawHistory(history);
    // Stops before the newest entry, whose pixel is the omitted end of the last line.
    for (std::size_t i = 0; i + 1 < history.size(); ++i) {
        const PixelPoint p = worldToPixel(kGraphWorld, kView, static_cast<double>(i),
                                          static_cast<double>(history[i]));
        EXPECT_EQ(canvas.pixel(p.X, p.Y), kTrace) << "entry " << i;
    }

    // A flood fill from the first entry: seen marks a pixel when it is queued, not when it is
    // taken out, so each pixel is queued and counted once even when several neighbours find it.
    std::vector<bool> seen(canvas.pixels().size(), false);
    const auto isTrace = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kGraphWidth && y < kGraphHeight &&
               canvas.pixel(x, y) == kTrace;
    };
    const PixelPoint start = worldToPixel(kGraphWorld, kView, 0.0, history[0]);
    std::queue<PixelPoint> pending;
    pending.push(start);
    seen[static_cast<std::size_t>(start.Y * kGraphWidth + start.X)] = true;
    std::size_t reached = 0;
    while (!pending.empty()) {
        const PixelPoint p = pending.front();
        pending.pop();
        ++reached;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = p.X + dx;
                const int y = p.Y + dy;
                // isTrace must be asked first, because it rejects neighbours off the surface,
                // whose index would be out of range for seen.
                if (isTrace(x, y) && !seen[static_cast<std::size_t>(y * kGraphWidth + x)]) {
                    seen[static_cast<std::size_t>(y * kGraphWidth + x)] = true;
                    pending.push({x, y});
                }
            }
        }
    }
    // Counts the stored words directly, so the trace colour is written here in its stored form:
    // opaque, with only blue set.
    const auto traced = static_cast<std::size_t>(
        std::count(canvas.pixels().begin(), canvas.pixels().end(), 0xFF0000FFu));
    // Entries 0 to 177 cover columns 0 to 91, so 92 pixels would be a bare minimum. A falling
    // curve needs more, and the check keeps the comparison below from passing on almost nothing.
    EXPECT_GT(traced, 92u);
    // The fill starts at one pixel, so it can reach them all only if the trace has no gap.
    EXPECT_EQ(reached, traced);
}

struct PictureCase {
    std::string name;
    std::vector<std::int32_t> history;
};

void PrintTo(const PictureCase& picture, std::ostream* out) {
    *out << picture.name;
}

class GraphPictureTest : public ::testing::TestWithParam<PictureCase> {};

std::string picturePath(const std::string& name) {
    return test::testDataDirectory() + "/graph/" + name + ".ppm";
}

bool updatingFixtures() {
    // An unset variable gives a null pointer, which must be ruled out before a std::string is
    // built from it. Any value other than exactly "1" leaves the stored pictures alone.
    const char* flag = std::getenv("PELMOR_UPDATE_FIXTURES");
    return flag != nullptr && std::string(flag) == "1";
}

// Set PELMOR_UPDATE_FIXTURES=1 to write the pictures anew after a deliberate change.
TEST_P(GraphPictureTest, MatchesTheStoredPicture) {
    const PictureCase& picture = GetParam();
    const Canvas canvas = drawHistory(picture.history);
    const test::PpmImage drawn{canvas.width(), canvas.height(), canvas.pixels()};
    const std::string path = picturePath(picture.name);
    if (updatingFixtures()) {
        ASSERT_TRUE(test::writePpm(path, drawn)) << path;
        // Leaves the test here and reports it as skipped, so a run that only wrote pictures is not
        // mistaken for one that compared them.
        GTEST_SKIP() << "wrote " << path;
    }
    const auto stored = test::readPpm(path);
    // An ASSERT ends the test on failure, so the empty optional is not dereferenced below.
    ASSERT_TRUE(stored.has_value()) << "cannot read " << path;
    EXPECT_TRUE(*stored == drawn) << test::describeDifference(*stored, drawn);
}

// The name serves twice, as the test's suffix and as the picture's file name. It must be unique
// and made of letters, digits and underscores, and renaming a case means renaming its stored
// picture.
INSTANTIATE_TEST_SUITE_P(Histories, GraphPictureTest,
                         ::testing::Values(PictureCase{"empty", {}}, PictureCase{"one_entry", {73}},
                                           PictureCase{"discharge_179", dischargeHistory()},
                                           PictureCase{"out_of_range", outOfRangeHistory()}),
                         [](const auto& pictureInfo) { return pictureInfo.param.name; });

}  // namespace
}  // namespace pelmor
