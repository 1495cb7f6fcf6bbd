// The pictures, kept as XPM text in the source and turned into pixels on first use.
#include "res/pictures.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "res/application_icon_16.xpm"
#include "res/application_icon_32.xpm"
#include "res/green_ball.xpm"
#include "res/no_entry_sign.xpm"
#include "res/sun.xpm"
#include "res/warning_sign.xpm"
#include "res/yellow_ball.xpm"

namespace pelmor {
namespace {

// Turns XPM string arrays, compiled in through the includes, into Picture values, and works out
// the paths and file names of icons in a theme. parseXpm drives the reading: the header first,
// then the colour lines into a table, then the pixel rows looked up in that table, with bad input
// ending in an exception from malformed. The built-in pictures are parsed at first request into
// function-local statics, and the public getters hand out copies of them. scaled and fitToSquare
// build new pictures and leave their source as it was.
[[noreturn]] void malformed(const std::string& what) {
    throw std::invalid_argument("malformed XPM: " + what);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The words are views into `text`, so they are valid only as long as its characters are. Runs of
// blanks count as one separator, and an empty or blank line gives no words.
std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isBlank(text[pos])) {
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < text.size() && !isBlank(text[pos])) {
            ++pos;
        }
        // Trailing blanks bring the scan to the end with nothing collected; without this test they
        // would add an empty word and upset the callers' word counts.
        if (pos > start) {
            words.push_back(text.substr(start, pos - start));
        }
    }
    return words;
}

int parsePositive(std::string_view word, const char* field) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character that is no digit, so "16x" yields 16 with `end`
    // short of the word's end; comparing `end` refuses it. A number too large for int sets
    // `error`.
    if (error != std::errc{} || end != word.data() + word.size() || value <= 0) {
        malformed(std::string(field) + " is not a positive number: " + std::string(word));
    }
    return value;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    // No digit has a negative value, so -1 marks a bad character.
    return -1;
}

// "None" or "#RRGGBB"; colour names and other depths are left out on purpose.
std::uint32_t parseColour(std::string_view value) {
    if (value == "None") {
        return transparentPixel;
    }
    if (value.size() != 7 || value[0] != '#') {
        malformed("colour must be None or #RRGGBB: " + std::string(value));
    }
    std::uint32_t rgb = 0;
    for (const char c : value.substr(1)) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            malformed("bad hex digit in colour: " + std::string(value));
        }
        // Each digit moves the earlier ones up four bits: "#FF8000" goes 0xF, 0xFF, 0xFF8 and so
        // on to 0xFF8000, and the return below adds the opaque alpha.
        rgb = (rgb << 4) | static_cast<std::uint32_t>(digit);
    }
    return 0xFF000000 | rgb;
}

struct Header {
    int width;
    int height;
    int colours;
};

// The count of words is checked before any is read, so the indexes below stay in range. A header
// such as "16 16 3 1" gives width 16, height 16 and 3 colours.
Header parseHeader(std::string_view line) {
    const auto words = splitWords(line);
    if (words.size() != 4) {
        malformed("header needs width, height, colours and characters per pixel");
    }
    const Header header{parsePositive(words[0], "width"), parsePositive(words[1], "height"),
                        parsePositive(words[2], "colour count")};
    if (words[3] != "1") {
        malformed("only one character per pixel is supported");
    }
    return header;
}

using ColourTable = std::array<std::optional<std::uint32_t>, 256>;

// Where char is signed, a key above 127 is negative and would turn into a huge index; going
// through unsigned char keeps it within the table's 256 entries.
std::size_t tableIndex(char key) {
    return static_cast<unsigned char>(key);
}

void addColour(ColourTable& table, std::string_view line) {
    if (line.size() < 2 || !isBlank(line[1])) {
        malformed("colour line needs a key character and a blank: " + std::string(line));
    }
    // The key is taken by position and only the rest is split, because a blank can itself be a
    // key: in "  c None" the first space is the key and the second the separator.
    const auto words = splitWords(line.substr(2));
    if (words.size() != 2 || words[0] != "c") {
        malformed("colour line must read \"<key> c <colour>\": " + std::string(line));
    }
    auto& entry = table[tableIndex(line[0])];
    if (entry) {
        malformed("colour key defined twice: " + std::string(line));
    }
    entry = parseColour(words[1]);
}

void appendRow(std::vector<std::uint32_t>& pixels, const ColourTable& table, std::string_view row,
               int width) {
    // Rows of exactly `width` pixels keep the finished vector at width times height, which
    // Picture::pixel relies on to find a pixel.
    if (row.size() != static_cast<std::size_t>(width)) {
        malformed("row length differs from the width: \"" + std::string(row) + "\"");
    }
    for (const char key : row) {
        const auto& entry = table[tableIndex(key)];
        if (!entry) {
            malformed(std::string("pixel uses an undefined colour key '") + key + "'");
        }
        pixels.push_back(*entry);
    }
}

// Building a string_view from a null pointer is undefined, so the pointer is tested first. `index`
// itself is not checked: the caller must keep it below the number of lines.
std::string_view lineAt(std::span<const char* const> lines, std::size_t index) {
    if (lines[index] == nullptr) {
        malformed("null line");
    }
    return lines[index];
}

// Taking the array by reference lets the compiler supply N, so parseXpm can compare the real
// number of strings with what the header promises.
template <std::size_t N>
Picture fromXpm(const char* const (&lines)[N]) {
    return parseXpm(std::span<const char* const>(lines, N));
}

// The static is initialised on the first call, safely even from several threads; if parsing
// throws, the next call tries again.
const std::array<Picture, 5>& statusImages() {
    // Index order is the PowerState order.
    static const std::array<Picture, 5> images = {
        fromXpm(sun_xpm),          fromXpm(green_ball_xpm),    fromXpm(yellow_ball_xpm),
        fromXpm(warning_sign_xpm), fromXpm(no_entry_sign_xpm),
    };
    return images;
}

const Picture& largeApplicationIcon() {
    static const Picture icon = fromXpm(application_icon_32_xpm);
    return icon;
}

const Picture& smallApplicationIcon() {
    static const Picture icon = fromXpm(application_icon_16_xpm);
    return icon;
}

}  // namespace

Picture parseXpm(std::span<const char* const> lines) {
    if (lines.empty()) {
        malformed("no header");
    }
    const Header header = parseHeader(lineAt(lines, 0));
    const auto colourCount = static_cast<std::size_t>(header.colours);
    const auto rowCount = static_cast<std::size_t>(header.height);
    // The count must match exactly before any further line is read, which keeps both loops below
    // within `lines`. A 16 by 16 picture with 3 colours needs 1 + 3 + 16 = 20 strings.
    if (lines.size() != 1 + colourCount + rowCount) {
        malformed("expected " + std::to_string(1 + colourCount + rowCount) + " lines, got " +
                  std::to_string(lines.size()));
    }

    // Entries start out empty, which is how a repeated key and an undefined one are told from a
    // defined colour, transparent included.
    ColourTable table{};
    for (std::size_t i = 1; i <= colourCount; ++i) {
        addColour(table, lineAt(lines, i));
    }

    Picture picture{header.width, header.height, {}};
    for (std::size_t i = 1 + colourCount; i < lines.size(); ++i) {
        appendRow(picture.argb, table, lineAt(lines, i), header.width);
    }
    return picture;
}

Picture statusImage(int index) {
    const auto& images = statusImages();
    if (index < 0 || static_cast<std::size_t>(index) >= images.size()) {
        throw std::out_of_range("no status image with index " + std::to_string(index));
    }
    return images[static_cast<std::size_t>(index)];
}

// The views point at string literals, so a returned name stays valid for the whole run.
std::string_view statusIconName(int index) {
    // Index order is the PowerState order, as for the images.
    static constexpr std::array<std::string_view, 5> names = {
        "pelmor-sun", "pelmor-green-ball", "pelmor-yellow-ball", "pelmor-warning-sign",
        "pelmor-no-entry-sign"};
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) {
        throw std::out_of_range("no status icon with index " + std::to_string(index));
    }
    return names[static_cast<std::size_t>(index)];
}

std::string IconThemeFolder::path() const {
    const std::string side = std::to_string(size);
    return side + "x" + side + (scale == 1 ? "" : "@" + std::to_string(scale));
}

IconFileKind iconFileKind(const IconThemeFolder& folder) {
    for (const IconThemeFolder& other : iconThemeFolders) {
        // Each folder serves its size plus or minus the threshold, and ranges that touch count as
        // meeting. For 36, the folder of 32 reaches 34 and 36 starts at 34, so it gets drawings;
        // for 22, the folder of 16 reaches only 18, below 20, so it gets pixels.
        if (other.scale == folder.scale && other.size < folder.size &&
            other.size + hicolorThreshold >= folder.size - hicolorThreshold) {
            return IconFileKind::Drawing;
        }
    }
    return IconFileKind::Pixels;
}

std::string iconFileName(std::string_view name, const IconThemeFolder& folder) {
    return iconFileName(name, iconFileKind(folder));
}

std::string iconFileName(std::string_view name, IconFileKind kind) {
    return std::string(name) + (kind == IconFileKind::Drawing ? ".svg" : ".png");
}

Picture applicationIcon(int size) {
    switch (size) {
        case 16:
            return smallApplicationIcon();
        case 32:
            return largeApplicationIcon();
        default:
            throw std::invalid_argument("no application icon of size " + std::to_string(size));
    }
}

Picture dialogPicture() {
    return largeApplicationIcon();
}

Picture scaled(const Picture& picture, int factor) {
    if (factor < 1) {
        throw std::invalid_argument("scale factor must be at least 1");
    }
    const int longerSide = std::max(picture.width, picture.height);
    // Dividing the limit instead of multiplying the side tests for int overflow without causing
    // it. A picture with no pixels skips the test, which would otherwise divide by zero.
    if (longerSide > 0 && factor > std::numeric_limits<int>::max() / longerSide) {
        throw std::invalid_argument("scaled picture would be too large");
    }
    Picture result{picture.width * factor, picture.height * factor, {}};
    result.argb.reserve(static_cast<std::size_t>(result.width) *
                        static_cast<std::size_t>(result.height));
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            // Integer division maps each block back to one source pixel: at factor 2, columns 0
            // and 1 read source column 0, columns 2 and 3 read column 1.
            result.argb.push_back(picture.pixel(x / factor, y / factor));
        }
    }
    return result;
}

Picture fitToSquare(const Picture& picture, int size) {
    // The tighter side decides: 16 by 16 in a square of 44 gives factor 2, in 22 factor 1. The
    // inner max avoids dividing by zero for an empty picture, the outer one keeps a picture larger
    // than the square at factor 1 instead of 0.
    const int factor = std::max(
        1, std::min(size / std::max(1, picture.width), size / std::max(1, picture.height)));
    const Picture large = scaled(picture, factor);
    Picture square{
        size, size,
        std::vector<std::uint32_t>(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                                   transparentPixel)};
    // The offset is the margin, negative when the picture is the larger. A 16-pixel picture in 22
    // gets a margin of 3; a 32-pixel one in 24 gets -4, so source columns 4 to 27 are shown.
    const int offsetX = (size - large.width) / 2;
    const int offsetY = (size - large.height) / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int sourceX = x - offsetX;
            const int sourceY = y - offsetY;
            // Positions in the margin fall outside the picture, where pixel must not be called;
            // they keep the transparent fill.
            if (sourceX >= 0 && sourceX < large.width && sourceY >= 0 && sourceY < large.height) {
                square.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                            static_cast<std::size_t>(x)] = large.pixel(sourceX, sourceY);
            }
        }
    }
    return square;
}

}  // namespace pelmor
