// Writes the application icon file from the program's pictures: the 16 and 32 pixel art and
// whole-number enlargements of it, each 4 bits per pixel in the standard 16 colours with a
// transparency mask, so that the build never needs a committed binary icon.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "res/pictures.h"

namespace {

using pelmor::Picture;

// Each size of the icon and the picture it is made from, enlarged by a whole factor.
struct IconSize {
    // Must be a whole multiple of base, because main divides the two as integers: 48 / 16 enlarges
    // 3 times, 256 / 32 enlarges 8 times.
    int size;
    int base;
};
constexpr IconSize kSizes[] = {{16, 16}, {32, 32},  {48, 16}, {64, 32},
                               {96, 32}, {128, 32}, {256, 32}};

// Collects the file's bytes with the low byte first, whatever the byte order or structure padding
// of the machine that runs the build.
class Bytes {
public:
    void u8(std::uint32_t v) { data_.push_back(static_cast<char>(v & 0xFF)); }
    void u16(std::uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void append(const Bytes& other) { data_ += other.data_; }
    std::size_t size() const { return data_.size(); }
    const std::string& str() const { return data_; }

private:
    std::string data_;
};

// Looks the colour up by its full value, alpha included. One that is not in the palette throws,
// and main ends with exit code 1 rather than writing a near match.
std::uint32_t paletteIndex(std::uint32_t argb) {
    if (!pelmor::isOpaque(argb)) {
        return 0;  // drawn through the mask
    }
    const auto& palette = pelmor::standardPalette;
    const auto found = std::find(palette.begin(), palette.end(), argb);
    if (found == palette.end()) {
        throw std::runtime_error("a colour outside the standard 16 colours");
    }
    return static_cast<std::uint32_t>(found - palette.begin());
}

// One icon image: header, palette, colour rows and mask rows, both bottom-up.
Bytes iconImage(const Picture& picture) {
    const int w = picture.width;
    const int h = picture.height;
    // Rows of both parts are padded to 4 bytes: a width of 48 gives 24 bytes of colour and 8 of
    // mask.
    const int colourStride = ((w * 4 + 31) / 32) * 4;
    const int maskStride = ((w + 31) / 32) * 4;
    Bytes out;
    // A BITMAPINFOHEADER, whose first field is its own size of 40 bytes.
    out.u32(40);
    out.u32(static_cast<std::uint32_t>(w));
    out.u32(static_cast<std::uint32_t>(h * 2));  // colour and mask together
    out.u16(1);
    out.u16(4);
    out.u32(0);
    // Padding counts too: 16 by 16 pixels take (8 + 4) * 16 = 192 bytes.
    out.u32(static_cast<std::uint32_t>((colourStride + maskStride) * h));
    out.u32(0);
    out.u32(0);
    out.u32(16);
    out.u32(0);
    for (const std::uint32_t colour : pelmor::standardPalette) {
        out.u32(colour & 0x00FFFFFF);  // blue, green, red, 0
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(colourStride), 0);
        for (int x = 0; x < w; ++x) {
            const auto index = static_cast<std::uint8_t>(paletteIndex(picture.pixel(x, y)));
            // Two pixels share a byte, the left one in the high half: x = 5 goes to the low half
            // of byte 2.
            row[static_cast<std::size_t>(x / 2)] |=
                static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
        }
        for (const std::uint8_t b : row) {
            out.u8(b);
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < w; ++x) {
            if (!pelmor::isOpaque(picture.pixel(x, y))) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        for (const std::uint8_t b : row) {
            out.u8(b);
        }
    }
    return out;
}

}  // namespace

// Exit codes: 0 when written, 1 on a failure, 2 on wrong usage.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_icon_file <out.ico>\n";
        return 2;
    }
    try {
        std::vector<Bytes> images;
        // All images are built before the output is opened: the directory needs their sizes, and a
        // colour error leaves an existing file untouched.
        for (const IconSize& entry : kSizes) {
            images.push_back(iconImage(
                pelmor::scaled(pelmor::applicationIcon(entry.base), entry.size / entry.base)));
        }
        Bytes file;
        file.u16(0);
        file.u16(1);  // an icon
        file.u16(static_cast<std::uint32_t>(images.size()));
        // The first image follows the 6-byte header and a 16-byte entry for each image: 6 + 16 * 7
        // = 118. The 16-pixel image takes 40 + 64 + 192 = 296 bytes, so the second starts at 414.
        std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            const int size = kSizes[i].size;
            // The field is one byte, and the format writes 256 as 0.
            file.u8(size >= 256 ? 0 : static_cast<std::uint32_t>(size));
            file.u8(size >= 256 ? 0 : static_cast<std::uint32_t>(size));
            file.u8(16);  // colours
            file.u8(0);
            file.u16(1);
            file.u16(4);
            file.u32(static_cast<std::uint32_t>(images[i].size()));
            file.u32(offset);
            offset += static_cast<std::uint32_t>(images[i].size());
        }
        // Same order as the entries above, or their offsets would point into the wrong images.
        for (const Bytes& image : images) {
            file.append(image);
        }
        // Text mode on Windows would put a carriage return before each byte of value 10 and shift
        // the offsets.
        std::ofstream out(argv[1], std::ios::binary);
        out << file.str();
        // A failed opening also leaves the stream in a failed state, so this one test covers both.
        if (!out) {
            std::cerr << "write_icon_file: cannot write " << argv[1] << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "write_icon_file: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
