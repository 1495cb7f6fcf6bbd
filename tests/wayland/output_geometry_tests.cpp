// An output's logical area, with and without xdg-output, at any scale and transform.
#include "platform/wayland/output_geometry.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

constexpr std::int32_t kNormal = 0, k90 = 1, k180 = 2, k270 = 3, kFlipped90 = 5;

// What wl_output says of an output: its corner, its mode, transform and scale.
OutputReport wlOutput(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                      std::int32_t transform, std::int32_t scale) {
    OutputReport report;
    report.x = x;
    report.y = y;
    report.modeWidth = width;
    report.modeHeight = height;
    report.transform = transform;
    report.scale = scale;
    return report;
}

TEST(OutputGeometry, LogicalAreaFromModeScaleAndTransformWithoutXdgOutput) {
    struct Case {
        const char* name;
        OutputReport report;
        OutputArea area;
    };
    const Case cases[] = {
        {"plain", wlOutput(0, 0, 1920, 1080, kNormal, 1), {0, 0, 1920, 1080}},
        {"scale 2", wlOutput(1920, 0, 2560, 1440, kNormal, 2), {1920, 0, 1280, 720}},
        {"turned a quarter", wlOutput(0, 0, 1920, 1080, k90, 1), {0, 0, 1080, 1920}},
        {"turned three quarters at scale 2", wlOutput(-720, 0, 2560, 1440, k270, 2),
         {-720, 0, 720, 1280}},
        {"upside down", wlOutput(0, 0, 1920, 1080, k180, 1), {0, 0, 1920, 1080}},
        {"mirrored and turned", wlOutput(0, 0, 1920, 1080, kFlipped90, 1), {0, 0, 1080, 1920}},
        {"scale 3, not a whole number of logical pixels", wlOutput(0, 0, 1000, 700, kNormal, 3),
         {0, 0, 333, 233}},
        {"no scale told", wlOutput(5, 6, 800, 600, kNormal, 0), {5, 6, 800, 600}},
    };
    for (const Case& c : cases) {
        const OutputArea area = logicalArea(c.report);
        EXPECT_EQ(area.x, c.area.x) << c.name;
        EXPECT_EQ(area.y, c.area.y) << c.name;
        EXPECT_EQ(area.width, c.area.width) << c.name;
        EXPECT_EQ(area.height, c.area.height) << c.name;
    }
}

TEST(OutputGeometry, XdgOutputsLogicalPlaceAndSizeWinOverWhatFollowsFromTheMode) {
    // Turned and at scale 2; the compositor really scales it by 1.5 and puts it elsewhere.
    OutputReport report = wlOutput(0, 0, 2560, 1440, k90, 2);
    report.logicalX = 100;
    report.logicalY = 50;
    OutputArea area = logicalArea(report);  // the size not told yet
    EXPECT_EQ(area.x, 100);
    EXPECT_EQ(area.width, 720);
    report.logicalWidth = 960;
    report.logicalHeight = 1706;
    area = logicalArea(report);
    EXPECT_EQ(area.x, 100);
    EXPECT_EQ(area.y, 50);
    EXPECT_EQ(area.width, 960);
    EXPECT_EQ(area.height, 1706);
}

TEST(OutputGeometry, PicturesDrawnAtTheToldScaleWithinOneToEight) {
    struct Case {
        std::int32_t told;
        std::int32_t drawn;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {8, 8}, {0, 1}, {-3, 1}, {9, 8}, {1000000, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(outputScale(c.told), c.drawn) << c.told;
    }
    // The layout follows the compositor's own scale, however large.
    EXPECT_EQ(logicalArea(wlOutput(0, 0, 2000, 1000, kNormal, 10)).width, 200);
}

}  // namespace
}  // namespace pelmor
