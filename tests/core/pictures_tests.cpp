// Tests for the pictures: sizes, palette, transparency, rough content and the XPM reader.
#include "res/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pelmor {
namespace {

constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kMaroon = 0xFF800000;
constexpr std::uint32_t kGreen = 0xFF008000;
constexpr std::uint32_t kOlive = 0xFF808000;
constexpr std::uint32_t kGrey = 0xFF808080;
constexpr std::uint32_t kSilver = 0xFFC0C0C0;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kLime = 0xFF00FF00;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

enum StatusIndex { kSun = 0, kGreenBall = 1, kYellowBall = 2, kWarningSign = 3, kNoEntrySign = 4 };

struct NamedPicture {
    std::string name;
    Picture picture;
    int expectedSize;
};

std::vector<NamedPicture> allPictures() {
    std::vector<NamedPicture> pictures;
    for (int i = 0; i < 5; ++i) {
        pictures.push_back({"status image " + std::to_string(i), statusImage(i), 16});
    }
    pictures.push_back({"application icon 16", applicationIcon(16), 16});
    pictures.push_back({"application icon 32", applicationIcon(32), 32});
    pictures.push_back({"dialog picture", dialogPicture(), 32});
    return pictures;
}

std::map<std::uint32_t, int> opaqueColourCounts(const Picture& picture) {
    std::map<std::uint32_t, int> counts;
    for (const auto argb : picture.argb) {
        if (isOpaque(argb)) {
            ++counts[argb];
        }
    }
    return counts;
}

std::uint32_t mostCommonOpaqueColour(const Picture& picture) {
    const auto counts = opaqueColourCounts(picture);
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

Picture crop(const Picture& p, int left, int top, int width, int height) {
    Picture part{width, height, {}};
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            part.argb.push_back(p.pixel(x, y));
        }
    }
    return part;
}

bool contains(const Picture& picture, std::uint32_t argb) {
    return std::find(picture.argb.begin(), picture.argb.end(), argb) != picture.argb.end();
}

std::vector<std::uint32_t> cornerPixels(const Picture& p) {
    return {p.pixel(0, 0), p.pixel(p.width - 1, 0), p.pixel(0, p.height - 1),
            p.pixel(p.width - 1, p.height - 1)};
}

// Pixels halfway along each edge; a disc that fills the cell covers all four.
std::vector<std::uint32_t> edgeMidpoints(const Picture& p) {
    const int mid = p.width / 2;
    return {p.pixel(mid, 0), p.pixel(mid, p.height - 1), p.pixel(0, mid),
            p.pixel(p.width - 1, mid)};
}

TEST(Pictures, HaveTheirSizes) {
    for (const auto& [name, picture, size] : allPictures()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(picture.width, size);
        EXPECT_EQ(picture.height, size);
        EXPECT_EQ(picture.argb.size(), static_cast<std::size_t>(size * size));
    }
}

TEST(Pictures, OpaquePixelsUseTheStandardPaletteAndAlphaIsAllOrNothing) {
    for (const auto& [name, picture, size] : allPictures()) {
        SCOPED_TRACE(name);
        for (const auto argb : picture.argb) {
            if (isOpaque(argb)) {
                EXPECT_NE(std::find(standardPalette.begin(), standardPalette.end(), argb),
                          standardPalette.end())
                    << std::hex << argb;
            } else {
                EXPECT_EQ(argb, transparentPixel) << std::hex << argb;
            }
        }
    }
}

TEST(StatusImages, AllButTheWarningSignLetTheBackgroundShowThroughTheirCorners) {
    for (const int index : {kSun, kGreenBall, kYellowBall, kNoEntrySign}) {
        SCOPED_TRACE(index);
        const Picture image = statusImage(index);
        for (const auto corner : cornerPixels(image)) {
            EXPECT_EQ(corner, transparentPixel);
        }
        EXPECT_TRUE(isOpaque(image.pixel(7, 7)));
        EXPECT_TRUE(isOpaque(image.pixel(8, 8)));
    }
}

TEST(StatusImages, WarningSignSitsOnAnOpaqueWhiteSquare) {
    const Picture sign = statusImage(kWarningSign);
    EXPECT_TRUE(std::all_of(sign.argb.begin(), sign.argb.end(), isOpaque));
    for (const auto corner : cornerPixels(sign)) {
        EXPECT_EQ(corner, kWhite);
    }
}

TEST(StatusImages, IndexOutsideThePowerStatesThrows) {
    for (const int index : {-1, 5, INT_MIN, INT_MAX}) {
        EXPECT_THROW(statusImage(index), std::out_of_range) << index;
    }
}

TEST(StatusImages, DiscsFillTheCell) {
    for (const int index : {kGreenBall, kYellowBall, kWarningSign, kNoEntrySign}) {
        SCOPED_TRACE(index);
        for (const auto edge : edgeMidpoints(statusImage(index))) {
            EXPECT_EQ(edge, kBlack);
        }
    }
}

TEST(StatusImages, SunIsYellowWithRaysStoppingOnePixelShortOfEachEdge) {
    const Picture sun = statusImage(kSun);
    // The outlines of the small rays add up to more black than yellow, so look at the disc.
    EXPECT_EQ(mostCommonOpaqueColour(crop(sun, 5, 5, 6, 6)), kYellow);
    for (const auto colour : {kBlack, kOlive, kWhite}) {
        EXPECT_TRUE(contains(sun, colour)) << std::hex << colour;
    }
    auto rowOrColumnHasOpaque = [&](bool row, int at) {
        for (int i = 0; i < 16; ++i) {
            if (isOpaque(row ? sun.pixel(i, at) : sun.pixel(at, i))) {
                return true;
            }
        }
        return false;
    };
    for (const int edge : {0, 15}) {
        EXPECT_FALSE(rowOrColumnHasOpaque(true, edge)) << "row " << edge;
        EXPECT_FALSE(rowOrColumnHasOpaque(false, edge)) << "column " << edge;
    }
    for (const int nextToEdge : {1, 14}) {
        EXPECT_TRUE(rowOrColumnHasOpaque(true, nextToEdge)) << "row " << nextToEdge;
        EXPECT_TRUE(rowOrColumnHasOpaque(false, nextToEdge)) << "column " << nextToEdge;
    }
}

TEST(StatusImages, BallsAreMostlyTheirColourWithShadeAndHighlight) {
    struct Ball {
        int index;
        std::uint32_t body;
        std::uint32_t shade;
    };
    for (const auto& [index, body, shade] :
         {Ball{kGreenBall, kLime, kGreen}, Ball{kYellowBall, kYellow, kOlive}}) {
        SCOPED_TRACE(index);
        const Picture ball = statusImage(index);
        EXPECT_EQ(mostCommonOpaqueColour(ball), body);
        EXPECT_TRUE(contains(ball, shade));
        EXPECT_TRUE(contains(ball, kWhite));
        // Lit from the upper left: the highlight is there, the shade is not.
        EXPECT_NE(ball.pixel(4, 4), shade);
        EXPECT_EQ(ball.pixel(12, 12), shade);
    }
}

// Runs of black in one column, leaving out the outline pixels at top and bottom.
int blackRunsInColumn(const Picture& p, int x) {
    int runs = 0;
    bool inRun = false;
    for (int y = 1; y < p.height - 1; ++y) {
        const bool black = p.pixel(x, y) == kBlack;
        if (black && !inRun) {
            ++runs;
        }
        inRun = black;
    }
    return runs;
}

TEST(StatusImages, WarningSignIsARedDiscWithAnExclamationMark) {
    const Picture sign = statusImage(kWarningSign);
    EXPECT_EQ(mostCommonOpaqueColour(sign), kRed);
    EXPECT_TRUE(contains(sign, kMaroon));
    for (const int x : {7, 8}) {
        // The bar and the dot below it, separated by red.
        EXPECT_EQ(blackRunsInColumn(sign, x), 2) << "column " << x;
    }
    EXPECT_EQ(sign.pixel(7, 7), kBlack);
    for (const int x : {5, 10}) {
        EXPECT_EQ(blackRunsInColumn(sign, x), 0) << "column " << x;
    }
}

TEST(StatusImages, NoEntrySignIsARedDiscCrossedByAWhiteBar) {
    const Picture sign = statusImage(kNoEntrySign);
    EXPECT_EQ(mostCommonOpaqueColour(sign), kRed);
    EXPECT_TRUE(contains(sign, kMaroon));
    int minX = 16, maxX = -1, minY = 16, maxY = -1;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (sign.pixel(x, y) == kWhite) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    EXPECT_EQ(maxX - minX + 1, 10);
    EXPECT_EQ(maxY - minY + 1, 2);
    EXPECT_LE(minY, 7);
    EXPECT_GE(maxY, 8);
}

TEST(ApplicationIcon, SmallIconIsTransparentAroundTheBattery) {
    const Picture icon = applicationIcon(16);
    for (const auto corner : cornerPixels(icon)) {
        EXPECT_EQ(corner, transparentPixel);
    }
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(icon.pixel(0, y), transparentPixel) << "row " << y;
        EXPECT_EQ(icon.pixel(15, y), transparentPixel) << "row " << y;
    }
    // The battery runs off the bottom edge.
    EXPECT_TRUE(isOpaque(icon.pixel(8, 15)));
    for (const auto colour : {kSilver, kGrey, kRed}) {
        EXPECT_TRUE(contains(icon, colour)) << std::hex << colour;
    }
}

TEST(ApplicationIcon, LargeIconAndDialogPictureAreOpaqueWhiteSquares) {
    for (const auto& picture : {applicationIcon(32), dialogPicture()}) {
        EXPECT_TRUE(std::all_of(picture.argb.begin(), picture.argb.end(), isOpaque));
        EXPECT_EQ(picture.pixel(31, 0), kWhite);
        EXPECT_EQ(picture.pixel(0, 0), kWhite);
        // The batteries run off the bottom edge.
        EXPECT_NE(picture.pixel(0, 31), kWhite);
        EXPECT_NE(picture.pixel(31, 31), kWhite);
    }
}

TEST(ApplicationIcon, LargeIconHasTheDischargeLineAndBatteries) {
    const Picture icon = applicationIcon(32);
    EXPECT_EQ(icon.pixel(0, 2), kBlue);
    int blueInLastColumn = 0;
    for (int y = 0; y < 32; ++y) {
        blueInLastColumn += icon.pixel(31, y) == kBlue ? 1 : 0;
    }
    EXPECT_GT(blueInLastColumn, 0);
    for (const auto colour : {kSilver, kGrey, kRed, kYellow, kOlive, kBlack}) {
        EXPECT_TRUE(contains(icon, colour)) << std::hex << colour;
    }
}

TEST(DialogPicture, EqualsTheLargeApplicationIcon) {
    EXPECT_EQ(dialogPicture(), applicationIcon(32));
}

TEST(ApplicationIcon, OtherSizesThrow) {
    for (const int size : {0, 15, 24, 48, -16}) {
        EXPECT_THROW(applicationIcon(size), std::invalid_argument) << size;
    }
}

TEST(Scaled, RepeatsEachPixelIntoASquareBlock) {
    const Picture source{2, 1, {kRed, transparentPixel}};
    const Picture doubled = scaled(source, 2);
    const Picture expected{4,
                           2,
                           {kRed, kRed, transparentPixel, transparentPixel, kRed, kRed,
                            transparentPixel, transparentPixel}};
    EXPECT_EQ(doubled, expected);
}

TEST(Scaled, DoublesAStatusImageWithNearestNeighbour) {
    const Picture image = statusImage(kSun);
    const Picture doubled = scaled(image, 2);
    ASSERT_EQ(doubled.width, 32);
    ASSERT_EQ(doubled.height, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(doubled.pixel(x, y), image.pixel(x / 2, y / 2)) << x << "," << y;
        }
    }
    EXPECT_EQ(scaled(image, 1), image);
}

TEST(Scaled, RejectsFactorsBelowOneAndOversizedResults) {
    const Picture image = statusImage(kSun);
    EXPECT_THROW(scaled(image, 0), std::invalid_argument);
    EXPECT_THROW(scaled(image, -2), std::invalid_argument);
    EXPECT_THROW(scaled(image, INT_MAX / 8), std::invalid_argument);
}

TEST(FitToSquare, EnlargesByTheLargestWholeFactorThatFitsAndCentres) {
    // {square, factor}: tray slots at several DPIs, odd slots between them, and a slot smaller
    // than the art.
    const Picture sun = statusImage(kSun);
    for (const auto& [size, factor] : {std::pair{16, 1},
                                       {20, 1},
                                       {22, 1},
                                       {24, 1},
                                       {31, 1},
                                       {32, 2},
                                       {47, 2},
                                       {48, 3},
                                       {64, 4},
                                       {12, 1}}) {
        const Picture square = fitToSquare(sun, size);
        ASSERT_EQ(square.width, size);
        ASSERT_EQ(square.height, size);
        // Centred; a smaller square shows the middle of the art.
        const int offset = (size - 16 * factor) / 2;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int sx = x - offset;
                const int sy = y - offset;
                const bool inside = sx >= 0 && sy >= 0 && sx < 16 * factor && sy < 16 * factor;
                const std::uint32_t expected =
                    inside ? sun.pixel(sx / factor, sy / factor) : transparentPixel;
                ASSERT_EQ(square.pixel(x, y), expected) << size << " px at " << x << "," << y;
            }
        }
    }
}

TEST(FitToSquare, KeepsAWidePictureWholeAndCentredVertically) {
    const Picture strip{4, 2, std::vector<std::uint32_t>(8, kRed)};
    const Picture square = fitToSquare(strip, 9);  // factor 2: 8 by 4, at (0, 2)
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool inside = x < 8 && y >= 2 && y < 6;
            ASSERT_EQ(square.pixel(x, y), inside ? kRed : transparentPixel) << x << "," << y;
        }
    }
}

TEST(StatusIconName, NamesEachStatusImageOnceAndNothingElse) {
    const std::vector<std::string> names = {"pelmor-sun", "pelmor-green-ball", "pelmor-yellow-ball",
                                            "pelmor-warning-sign", "pelmor-no-entry-sign"};
    for (int i = 0; i < statusImageCount; ++i) {
        EXPECT_EQ(statusIconName(i), names[static_cast<std::size_t>(i)]);
    }
    EXPECT_THROW(statusIconName(-1), std::out_of_range);
    EXPECT_THROW(statusIconName(statusImageCount), std::out_of_range);
}

TEST(IconThemeFolder, IsNamedAsTheHicolorThemeNamesItsFolders) {
    EXPECT_EQ((IconThemeFolder{22, 1}.path()), "22x22");
    EXPECT_EQ((IconThemeFolder{22, 2}.path()), "22x22@2");
    EXPECT_EQ((IconThemeFolder{22, 2}.pixels()), 44);
}

TEST(IconFileKind, DrawsTheFoldersWhoseSizesMeetASmallerOnesAndNoOther) {
    // hicolor lets a folder serve two pixels either side of its size: 24 meets 22, 36 meets 32.
    for (const IconThemeFolder& folder : iconThemeFolders) {
        const bool drawn = folder.size == 24 || folder.size == 36;
        EXPECT_EQ(iconFileKind(folder), drawn ? IconFileKind::Drawing : IconFileKind::Pixels)
            << folder.path();
        EXPECT_EQ(iconFileName("pelmor-sun", folder), drawn ? "pelmor-sun.svg" : "pelmor-sun.png")
            << folder.path();
    }
}

// How notification areas choose what to show in a slot: each looks the item's icon name up in
// the icon theme at the device size it needs and scales what it finds to the slot; only a host
// that does not find the name takes one of the pictures offered with the item, by a rule of its
// own. GTK's lookup takes, of the folders of the host's scale, the one of exactly the size asked
// for, else the scalable picture, drawn at that size. Qt's own lookup and KDE's loader are tried
// with themselves (icon_theme_lookup_tests, kde_icon_lookup_tests).
enum class HostRule {
    ByName,                // every host, where the theme holds the name
    Largest,               // xfce4-panel, waybar, Cinnamon's xapp-sn-watcher
    SmallestAtLeastSlot,   // GNOME's AppIndicator extension; the largest where none is
    NearestNeverEnlarged,  // Qt's panels: a smaller picture is shown as it is
};

// The picture a host takes (its side) and the side it draws it at, in device pixels.
struct Shown {
    int picture;
    int drawn;
    bool operator==(const Shown&) const = default;
};

int smallestAtLeast(const std::vector<int>& sortedSides, int wanted) {
    const auto atLeast = std::lower_bound(sortedSides.begin(), sortedSides.end(), wanted);
    return atLeast == sortedSides.end() ? sortedSides.back() : *atLeast;
}

int nearest(const std::vector<int>& sides, int wanted) {
    return *std::min_element(sides.begin(), sides.end(), [wanted](int a, int b) {
        return std::abs(a - wanted) < std::abs(b - wanted) ||
               (std::abs(a - wanted) == std::abs(b - wanted) && a > b);
    });
}

// By name: the folder of the host's scale and of exactly the device size asked for; for a size
// no folder has, the scalable picture drawn at that size (GTK's lookup and Qt's alike).
Shown themeLookup(int slot, int scale) {
    const int device = slot * scale;
    for (const IconThemeFolder& folder : iconThemeFolders) {
        if (folder.scale == scale && folder.pixels() == device) {
            return {device, device};
        }
    }
    // Drawn at a multiple of the side it was made for, the picture is that picture enlarged.
    if (device % scalableIconSide == 0) {
        return {device, device};
    }
    return {scalableIconSide, device};
}

Shown shownBy(HostRule rule, int slot, int scale) {
    const int device = slot * scale;
    const std::vector<int> offered(trayPictureSizes.begin(), trayPictureSizes.end());
    switch (rule) {
        case HostRule::ByName:
            return themeLookup(slot, scale);
        case HostRule::Largest:
            return {offered.back(), device};
        case HostRule::SmallestAtLeastSlot:
            return {smallestAtLeast(offered, device), device};
        case HostRule::NearestNeverEnlarged: {
            const int picture = nearest(offered, device);
            return {picture, std::min(picture, device)};
        }
    }
    return {};
}

// Whether the picture a host shows is the art at the largest whole factor that fits the slot,
// every pixel a solid block: taken at the side it is drawn at, and that side's picture is the
// art enlarged and centred.
void expectSharpAndAsLargeAsFits(const Shown& shown, int device, const std::string& where) {
    ASSERT_EQ(shown.picture, shown.drawn) << where << ": scaled, so blended";
    ASSERT_EQ(shown.drawn, device) << where << ": smaller than the slot";
    for (int index = 0; index < statusImageCount; ++index) {
        const Picture art = statusImage(index);
        const Picture square = fitToSquare(art, shown.picture);
        const int factor = device / art.width;
        const int offset = (device - art.width * factor) / 2;
        for (int y = 0; y < device; ++y) {
            for (int x = 0; x < device; ++x) {
                const int ax = x - offset;
                const int ay = y - offset;
                const bool onArt =
                    ax >= 0 && ay >= 0 && ax < art.width * factor && ay < art.height * factor;
                ASSERT_EQ(square.pixel(x, y),
                          onArt ? art.pixel(ax / factor, ay / factor) : transparentPixel)
                    << where << ", image " << index << " at " << x << "," << y;
            }
        }
    }
}

// The scalable picture drawn at twice its side: each of its pixels a 2 by 2 block.
void expectScalablePictureExactAtDouble(const std::string& where) {
    for (int index = 0; index < statusImageCount; ++index) {
        const Picture made = fitToSquare(statusImage(index), scalableIconSide);
        const Picture drawn = scaled(made, 2);
        const Picture art = statusImage(index);
        const int offset = scalableIconSide - 2 * art.width;  // twice the 6-pixel margin: 12
        for (int y = 0; y < drawn.height; ++y) {
            for (int x = 0; x < drawn.width; ++x) {
                const int ax = x - offset;
                const int ay = y - offset;
                const bool onArt = ax >= 0 && ay >= 0 && ax < 4 * art.width && ay < 4 * art.height;
                ASSERT_EQ(drawn.pixel(x, y), onArt ? art.pixel(ax / 4, ay / 4) : transparentPixel)
                    << where << ", image " << index << " at " << x << "," << y;
            }
        }
    }
}

TEST(TrayIconInHosts, NamedIconIsSharpInEveryHostAndOfferedPicturesWhereTheyFit) {
    // {rule, slot, scale, the picture taken and the side it is drawn at}. By name, every slot
    // at either scale finds a folder of its size and scale, or, at 44 pixels (for which hicolor
    // has no folder), the scalable picture drawn for 44; drawn at 88 it is exact but the art is
    // at 64, where a whole factor would allow 80. The pictures
    // offered, which only a host that lacks the name takes (a copied executable), are sharp
    // where the side taken is the side drawn: Cinnamon's 24-pixel slot, GNOME's and Qt's usual
    // slots at scale 1, and Qt's anywhere (never enlarged, so smaller in a larger slot).
    struct Row {
        HostRule rule;
        int slot;
        int scale;
        Shown shown;
    };
    using enum HostRule;
    const Row rows[] = {
        {ByName, 16, 1, {16, 16}},
        {ByName, 22, 1, {22, 22}},
        {ByName, 24, 1, {24, 24}},
        {ByName, 32, 1, {32, 32}},
        {ByName, 44, 1, {44, 44}},
        {ByName, 48, 1, {48, 48}},
        {ByName, 16, 2, {32, 32}},
        {ByName, 22, 2, {44, 44}},
        {ByName, 24, 2, {48, 48}},
        {ByName, 32, 2, {64, 64}},
        {ByName, 44, 2, {88, 88}},
        {ByName, 48, 2, {96, 96}},
        {Largest, 16, 1, {24, 16}},
        {Largest, 22, 1, {24, 22}},
        {Largest, 24, 1, {24, 24}},
        {Largest, 32, 1, {24, 32}},
        {Largest, 44, 1, {24, 44}},
        {Largest, 48, 1, {24, 48}},
        {Largest, 16, 2, {24, 32}},
        {Largest, 22, 2, {24, 44}},
        {Largest, 24, 2, {24, 48}},
        {Largest, 32, 2, {24, 64}},
        {Largest, 44, 2, {24, 88}},
        {Largest, 48, 2, {24, 96}},
        {SmallestAtLeastSlot, 16, 1, {16, 16}},
        {SmallestAtLeastSlot, 22, 1, {22, 22}},
        {SmallestAtLeastSlot, 24, 1, {24, 24}},
        {SmallestAtLeastSlot, 32, 1, {24, 32}},
        {SmallestAtLeastSlot, 44, 1, {24, 44}},
        {SmallestAtLeastSlot, 48, 1, {24, 48}},
        {SmallestAtLeastSlot, 16, 2, {24, 32}},
        {SmallestAtLeastSlot, 22, 2, {24, 44}},
        {SmallestAtLeastSlot, 24, 2, {24, 48}},
        {SmallestAtLeastSlot, 32, 2, {24, 64}},
        {SmallestAtLeastSlot, 44, 2, {24, 88}},
        {SmallestAtLeastSlot, 48, 2, {24, 96}},
        {NearestNeverEnlarged, 16, 1, {16, 16}},
        {NearestNeverEnlarged, 22, 1, {22, 22}},
        {NearestNeverEnlarged, 24, 1, {24, 24}},
        {NearestNeverEnlarged, 32, 1, {24, 24}},
        {NearestNeverEnlarged, 44, 1, {24, 24}},
        {NearestNeverEnlarged, 48, 1, {24, 24}},
        {NearestNeverEnlarged, 16, 2, {24, 24}},
        {NearestNeverEnlarged, 22, 2, {24, 24}},
        {NearestNeverEnlarged, 24, 2, {24, 24}},
        {NearestNeverEnlarged, 32, 2, {24, 24}},
        {NearestNeverEnlarged, 44, 2, {24, 24}},
        {NearestNeverEnlarged, 48, 2, {24, 24}},
    };
    for (const auto& [rule, slot, scale, shown] : rows) {
        const std::string where = "rule " + std::to_string(static_cast<int>(rule)) + ", " +
                                  std::to_string(slot) + " px slot at scale " +
                                  std::to_string(scale);
        ASSERT_EQ(shownBy(rule, slot, scale), shown) << where;
        if (rule == ByName && slot * scale == 2 * scalableIconSide) {
            expectScalablePictureExactAtDouble(where);
        } else if (rule == ByName) {
            expectSharpAndAsLargeAsFits(shown, slot * scale, where);
        } else if (shown.picture == shown.drawn) {
            // Taken unscaled: the art at the largest whole factor of the picture's own side.
            expectSharpAndAsLargeAsFits(shown, shown.picture, where);
        }
    }
}

TEST(ParseXpm, ReadsColoursAndTransparency) {
    const char* const lines[] = {"3 2 3 1",       ". c None", "r c #ff0000",
                                 "b  c  #0000FF", ".rb",      "br."};
    const Picture picture = parseXpm(lines);
    const Picture expected{3, 2, {transparentPixel, kRed, kBlue, kBlue, kRed, transparentPixel}};
    EXPECT_EQ(picture, expected);
}

TEST(ParseXpm, RejectsMalformedText) {
    struct Case {
        const char* what;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"no lines", {}},
        {"header without characters per pixel", {"1 1 1", "r c #FF0000", "r"}},
        {"two characters per pixel", {"1 1 1 2", "rr c #FF0000", "rr"}},
        {"hotspot in the header", {"1 1 1 1 0 0", "r c #FF0000", "r"}},
        {"zero width", {"0 1 1 1", "r c #FF0000", ""}},
        {"width not a number", {"x 1 1 1", "r c #FF0000", "r"}},
        {"width out of range", {"99999999999 1 1 1", "r c #FF0000", "r"}},
        {"missing row", {"1 2 1 1", "r c #FF0000", "r"}},
        {"extra line", {"1 1 1 1", "r c #FF0000", "r", "r"}},
        {"short row", {"2 1 1 1", "r c #FF0000", "r"}},
        {"long row", {"1 1 1 1", "r c #FF0000", "rr"}},
        {"undefined key", {"1 1 1 1", "r c #FF0000", "g"}},
        {"colour name", {"1 1 1 1", "r c red", "r"}},
        {"short hex colour", {"1 1 1 1", "r c #F00", "r"}},
        {"bad hex digit", {"1 1 1 1", "r c #GG0000", "r"}},
        {"monochrome key instead of colour", {"1 1 1 1", "r m #FF0000", "r"}},
        {"two colour keys on one line", {"1 1 1 1", "r c #FF0000 m #000000", "r"}},
        {"no blank after the key", {"1 1 1 1", "rc #FF0000", "r"}},
        {"key defined twice", {"1 1 2 1", "r c #FF0000", "r c #00FF00", "r"}},
        {"null line", {"1 1 1 1", nullptr, "r"}},
    };
    for (const auto& [what, lines] : cases) {
        EXPECT_THROW(parseXpm(lines), std::invalid_argument) << what;
    }
}

}  // namespace
}  // namespace pelmor
