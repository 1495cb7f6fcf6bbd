// Tests for the whole-number scaling of the Windows program's tray icons.
#include "platform/win32/pixel_scaling.h"

#include <gtest/gtest.h>

#include <utility>

namespace pelmor::win32 {
namespace {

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
