// A press maps to the logical pixel it lies in, however the window is scaled.
#include "platform/qt/pressed_pixels.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

TEST(PressedPixels, TakesThePixelThePressLiesInNotTheNearest) {
    struct Case {
        int device;
        double ratio;
        int pixel;
    };
    const Case cases[] = {
        {13, 2.0, 6},   // right half of column 6: still in the drag zone
        {14, 2.0, 7},   // column 7
        {19, 2.0, 9},   // right half of the strip's last column, not the graph
        {10, 1.5, 6},   // 6.67
        {6, 1.0, 6},    // unscaled
        {-3, 2.0, -2},  // left of the window: -1.5 lies in column -2
    };
    PressedPixels presses;
    std::uint64_t time = 1000;
    for (const Case& c : cases) {
        presses.record(++time, c.device, c.device, c.ratio);
        const auto pixel = presses.at(time);
        ASSERT_TRUE(pixel);
        EXPECT_EQ(pixel->x, c.pixel) << c.device << " at " << c.ratio;
        EXPECT_EQ(pixel->y, c.pixel) << c.device << " at " << c.ratio;
    }
}

TEST(PressedPixels, FindsAPressByItsTimeAmongLaterOnes) {
    PressedPixels presses;
    presses.record(500, 13, 20, 2.0);
    presses.record(620, 60, 20, 2.0);  // the second click of a double click, read already
    ASSERT_TRUE(presses.at(500));
    EXPECT_EQ(presses.at(500)->x, 6);
    EXPECT_EQ(presses.at(620)->x, 30);
    EXPECT_FALSE(presses.at(700)) << "a press never recorded";
}

TEST(PressedPixels, ForgetsTheOldestOnceFull) {
    PressedPixels presses;
    for (std::uint64_t time = 1; time <= 9; ++time) {
        presses.record(time, 0, 0, 1.0);
    }
    EXPECT_FALSE(presses.at(1));
    EXPECT_TRUE(presses.at(2));
    EXPECT_TRUE(presses.at(9));
}

}  // namespace
}  // namespace pelmor
