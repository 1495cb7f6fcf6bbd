// Tests for the whole-number scaling of the Windows program's tray icons and window sizes.
#include "platform/win32/pixel_scaling.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "platform/win32/dpi_functions.h"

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

TEST(PixelScalingTest, TheSizeAskedForAtADpiIsTheWholeFactorsNotTheLinearOne) {
    // What the main window answers before a move to a monitor of another DPI.
    for (const auto& [dpi, width, height] : {std::tuple{96u, 104, 32},
                                             {120u, 104, 32},
                                             {144u, 208, 64},
                                             {192u, 208, 64},
                                             {240u, 312, 96},
                                             {288u, 312, 96},
                                             {0u, 104, 32}}) {
        const SIZE size = scaledClientSize(104, 32, dpi);
        EXPECT_EQ(size.cx, width) << dpi;
        EXPECT_EQ(size.cy, height) << dpi;
    }
}

TEST(PixelScalingTest, AFrameWithoutTheNewerFunctionsIsTheSystemsOwn) {
    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    RECT expected{0, 0, 246, 89};
    AdjustWindowRectEx(&expected, style, FALSE, WS_EX_DLGMODALFRAME);
    const RECT outer = outerRect({0, 0, 246, 89}, style, WS_EX_DLGMODALFRAME, systemDpi());
    EXPECT_EQ(outer.right - outer.left, expected.right - expected.left);
    EXPECT_EQ(outer.bottom - outer.top, expected.bottom - expected.top);
    // A client area of twice the size keeps its own size inside any frame.
    const RECT twice = outerRect({0, 0, 492, 178}, style, WS_EX_DLGMODALFRAME, 192);
    EXPECT_GE(twice.right - twice.left, 492);
    EXPECT_GE(twice.bottom - twice.top, 178);
}

}  // namespace
}  // namespace pelmor::win32
