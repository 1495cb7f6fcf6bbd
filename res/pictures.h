// The program's pictures as pixels: the tray's status images, the application icon and the
// dialog picture, all drawn in the standard 16-colour palette.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

// One status image per PowerState.
inline constexpr int statusImageCount = 5;

// The tray image for a PowerState, 16 by 16: 0 sun, 1 green ball, 2 yellow ball, 3 warning
// sign, 4 no-entry sign. Throws std::out_of_range for any other index.
Picture statusImage(int index);

// The status image's name in the desktop's icon theme, by PowerState ("pelmor-sun", ...).
// Hosts of the D-Bus notification area look a name up at the device size they need before
// they take a picture offered with the item, so a name the theme holds shows sharp in all of
// them. Throws std::out_of_range for an index outside 0 to 4.
std::string_view statusIconName(int index);

// The application icon's name in the icon theme, as the desktop entry gives it.
inline constexpr std::string_view applicationIconName = "pelmor";

// A folder of the hicolor icon theme: pictures for `size` pixel slots drawn at `scale` device
// pixels per pixel, so `size * scale` pixels square. Each holds the art at the largest whole
// factor that fits its pixels (fitToSquare), whatever its size and scale.
struct IconThemeFolder {
    int size = 0;
    int scale = 1;

    int pixels() const { return size * scale; }
    // Its path in the theme, "22x22" or "22x22@2".
    std::string path() const;
};

// Every folder of the hicolor theme at scales 1 and 2: a host asks the theme for the device
// size it needs, and finds a picture of exactly that size for every usual slot at either scale.
inline constexpr std::array<IconThemeFolder, 26> iconThemeFolders = {{
    {16, 1},  {16, 2},  {22, 1},  {22, 2},  {24, 1},  {24, 2},  {32, 1},  {32, 2},  {36, 1},
    {36, 2},  {48, 1},  {48, 2},  {64, 1},  {64, 2},  {72, 1},  {72, 2},  {96, 1},  {96, 2},
    {128, 1}, {128, 2}, {192, 1}, {192, 2}, {256, 1}, {256, 2}, {512, 1}, {512, 2},
}};

// How far from its size hicolor lets a host take a folder's pictures (its folders are of the
// type Threshold, with the default threshold): a folder of 24 serves sizes 22 to 26.
inline constexpr int hicolorThreshold = 2;

// How a folder holds its pictures: as PNG pixels, or as an SVG drawing of the same pixels.
enum class IconFileKind { Pixels, Drawing };

// A folder whose sizes meet those of a smaller folder of its scale (24 beside 22, 36 beside 32)
// holds drawings. Qt takes the first folder whose sizes hold the size asked for, PNG folders
// before any SVG one and the larger before the smaller, so it would shrink the 24-pixel picture
// into a 22-pixel slot; with one PNG folder for each size, it finds the one of that size, or a
// smaller one that it shows as it is. GTK takes the folder of the size asked for, PNG or SVG
// alike, and draws the SVG at its own size, exact. KDE's loader takes a PNG wherever one serves
// (see scalableIconSide): 22's for 24, enlarged.
IconFileKind iconFileKind(const IconThemeFolder& folder);

// An icon's file name in a folder, or as `kind` holds it: the name with ".png" or ".svg".
std::string iconFileName(std::string_view name, const IconThemeFolder& folder);
std::string iconFileName(std::string_view name, IconFileKind kind);

// The side the pictures of the theme's scalable folder are drawn for. hicolor has no folder of
// 44 pixels, yet a 22-pixel slot at scale 2 is asked of the theme as 44 pixels at scale 1
// (xfce4-panel 4.18; KDE's loader at every scale 2, as it reads hicolor through an index of its
// own that lists no scaled folder). A host takes a scalable picture only for a size that no
// folder has and draws it at that size, so drawn for 44 it is exact there and at every multiple
// of 44.
//
// KDE's loader (Plasma's tray) tries one file type after the other through all of a theme's
// folders, PNG first, so a PNG of any size wins over an SVG of the size asked for: for 44 it
// took the 48-pixel PNG, the nearest, and shrank it. It also reads a theme's folders under each
// data folder's pixmaps/, after those under icons/; Qt's and libqtxdg's lookups never read them,
// and GTK's takes the first scalable folder that holds the name, the one under icons/. So the
// scalable pictures are there once more as PNG (share/pixmaps/hicolor/scalable/...): KDE's
// loader takes them for the sizes that no PNG folder serves, 44 among them, and no other host
// takes them.
inline constexpr int scalableIconSide = 44;

// The sizes at which the D-Bus tray item offers its picture as pixels, for a host that does
// not find the name (a build that is neither installed nor in its build tree). Hosts take
// different pictures of the list: the largest (xfce4-panel, waybar, Cinnamon's
// xapp-sn-watcher), the smallest at least their slot (GNOME's AppIndicator extension), the
// nearest, never enlarged (Qt's); they scale and smooth what does not fit. The usual slots
// and nothing larger.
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
