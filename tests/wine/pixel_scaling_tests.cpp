// Tests for the whole-number DPI scaling of the Windows program and its icons.
#include "platform/win32/pixel_scaling.h"

#include <gtest/gtest.h>

#include <utility>

#include "monitor/Main.h"

namespace pelmor::win32 {
namespace {

TEST(PixelScalingTest, DpiGivesTheNearestWholeFactorOfAtLeastOne) {
    const std::pair<int, int> cases[] = {{0, 1},   {72, 1},  {96, 1},  {120, 1}, {143, 1}, {144, 2},
                                         {168, 2}, {192, 2}, {240, 3}, {288, 3}, {384, 4}};
    for (const auto& [dpi, factor] : cases) {
        EXPECT_EQ(scaleFactorForDpi(dpi), factor) << dpi << " dpi";
    }
}

TEST(PixelScalingTest, DragZoneIsSevenDesignPixelsAtEveryFactor) {
    for (const int factor : {1, 2, 3}) {
        EXPECT_EQ(TfrmMain::WMNCHitTest(designX(7 * factor - 1, factor)), HitTest::Caption);
        EXPECT_EQ(TfrmMain::WMNCHitTest(designX(7 * factor, factor)), HitTest::Client);
        // Left of the window, as a monitor left of the primary one gives it.
        EXPECT_EQ(designX(-1, factor), -1);
        EXPECT_EQ(TfrmMain::WMNCHitTest(designX(-5, factor)), HitTest::Caption);
    }
}

TEST(PixelScalingTest, TrayImagesAreWholeMultiplesCentredOnTheAskedSize) {
    const Picture sun = statusImage(0);
    for (const auto& [size, factor] : {std::pair{16, 1}, {20, 1}, {24, 1}, {32, 2}, {48, 3}}) {
        const Picture icon = fitToSquare(sun, size);
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        const int offset = (size - 16 * factor) / 2;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int sx = x - offset;
                const int sy = y - offset;
                const bool inside = sx >= 0 && sy >= 0 && sx < 16 * factor && sy < 16 * factor;
                const std::uint32_t expected =
                    inside ? sun.pixel(sx / factor, sy / factor) : transparentPixel;
                ASSERT_EQ(icon.pixel(x, y), expected) << size << " px at " << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace pelmor::win32
