// The program's pictures as pixels: the tray's status images, the application icon and the
// dialog picture, all drawn in the standard 16-colour palette.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pelmor {

// A picture as rows top to bottom, each pixel 0xAARRGGBB with alpha either 0 or 255.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;

    // The pixel at (x, y); (x, y) must lie on the picture.
    std::uint32_t pixel(int x, int y) const {
        return argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)];
    }

    bool operator==(const Picture&) const = default;
};

inline constexpr std::uint32_t transparentPixel = 0x00000000;

inline constexpr bool isOpaque(std::uint32_t argb) {
    return (argb >> 24) == 0xFF;
}

// The standard 16 colours, opaque, in their customary order: black, maroon, green, olive,
// navy, purple, teal, grey, silver, red, lime, yellow, blue, fuchsia, aqua, white.
inline constexpr std::array<std::uint32_t, 16> standardPalette = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFF808080,
    0xFFC0C0C0, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// The tray image for a PowerState, 16 by 16: 0 sun, 1 green ball, 2 yellow ball, 3 warning
// sign, 4 no-entry sign. Throws std::out_of_range for any other index.
Picture statusImage(int index);

// The sizes at which the D-Bus tray item offers its picture: the usual slots, so that a host
// that takes the size nearest to its slot need not scale. Nothing larger: hosts that take the
// largest picture (Cinnamon's xapp-sn-watcher, xfce4-panel) shrink it into their slot, and
// 16-pixel art shrunk from 32 or more into a 24-pixel slot is smoothed beyond recognition,
// while a host that takes the nearest size shows 24 pixels in a larger slot as they are.
inline constexpr std::array<int, 3> trayPictureSizes = {16, 22, 24};

// `picture` enlarged by the largest whole factor that fits a square of `size` pixels (at least
// 1), each pixel a solid block, centred on a transparent square of `size`. A picture larger
// than the square is cut to its middle.
Picture fitToSquare(const Picture& picture, int size);

// The application icon at 16 or 32 pixels square; throws std::invalid_argument for any
// other size.
Picture applicationIcon(int size);

// The about box picture: the large application icon, fully opaque.
Picture dialogPicture();

// The picture enlarged by a whole factor, each pixel becoming a factor by factor block.
// Throws std::invalid_argument for a factor below 1 or a result too large to address.
Picture scaled(const Picture& picture, int factor);

// Reads XPM text (the strings of the array, header first) with one character per pixel and
// colours given as "c #RRGGBB" or "c None". Throws std::invalid_argument on anything else.
Picture parseXpm(std::span<const char* const> lines);

}  // namespace pelmor
