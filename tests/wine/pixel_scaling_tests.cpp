// Tests for the whole-number scaling of the Windows program's window sizes.
#include "platform/win32/pixel_scaling.h"

#include <gtest/gtest.h>

#include <tuple>

#include "platform/win32/dpi_functions.h"

namespace pelmor::win32 {
namespace {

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
