// Binary PPM (P6) images for tests that compare drawn pictures with stored ones.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace pelmor::test {

// Pixels row by row from the top, each 0xFFRRGGBB (the layout of the drawing surfaces).
struct PpmImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    // Compares the size and every whole pixel value, the top byte included.
    friend bool operator==(const PpmImage&, const PpmImage&) = default;
};

// The header takes width and height as they are, so pixels must hold width times height entries;
// readPpm rejects a file where the two disagree.
inline bool writePpm(const std::string& path, const PpmImage& image) {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        return false;
    }
    out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
    std::string bytes;
    bytes.reserve(image.pixels.size() * 3);
    for (const std::uint32_t pixel : image.pixels) {
        // The top byte is dropped, as P6 has no place for it: 0xFF102030 is written as the bytes
        // 0x10, 0x20, 0x30.
        bytes.push_back(static_cast<char>((pixel >> 16) & 0xFFu));
        bytes.push_back(static_cast<char>((pixel >> 8) & 0xFFu));
        bytes.push_back(static_cast<char>(pixel & 0xFFu));
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

namespace ppm_detail {

// Skips whitespace and '#' comments between header fields.
inline void skipSeparators(const std::string& data, std::size_t& at) {
    while (at < data.size()) {
        if (data[at] == '#') {
            // Stops at the newline, which the next turn of the outer loop skips as whitespace.
            while (at < data.size() && data[at] != '\n') {
                ++at;
            }
        } else if (std::isspace(static_cast<unsigned char>(data[at])) != 0) {
            ++at;
        } else {
            return;
        }
    }
}

// Leaves `at` on the first character after the digits, ready for the next field. No digit at that
// place, or a number above one million, gives nullopt.
inline std::optional<int> readHeaderNumber(const std::string& data, std::size_t& at) {
    skipSeparators(data, at);
    long value = 0;
    const std::size_t start = at;
    while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at])) != 0) {
        value = value * 10 + (data[at] - '0');
        // Checked after every digit, so value never exceeds 10,000,009 and cannot overflow,
        // however long the run of digits.
        if (value > 1'000'000) {
            return std::nullopt;
        }
        ++at;
    }
    if (at == start) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace ppm_detail

// Reads an 8-bit P6 file; nullopt when it is missing or malformed.
inline std::optional<PpmImage> readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') {
        return std::nullopt;
    }
    std::size_t at = 2;
    const auto width = ppm_detail::readHeaderNumber(data, at);
    const auto height = ppm_detail::readHeaderNumber(data, at);
    const auto maxValue = ppm_detail::readHeaderNumber(data, at);
    // A missing maximum is refused too, as an empty optional is unequal to 255. The last test
    // makes sure there is a byte after the number to step over.
    if (!width || !height || maxValue != 255 || at >= data.size()) {
        return std::nullopt;
    }
    // Skipping more would eat into the picture, since a pixel byte can have the value of a space
    // or a '#'.
    ++at;  // the single whitespace character that ends the header
    // Widened before multiplying, because two sides of up to a million each overflow an int.
    const std::size_t count = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height);
    // Both a truncated file and one with extra bytes fail here: a 2 x 2 picture needs exactly 12.
    // The loop below relies on this to stay within data.
    if (data.size() - at != count * 3) {
        return std::nullopt;
    }
    PpmImage image{*width, *height, {}};
    image.pixels.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Goes through unsigned char because a plain char may be signed: 0xF0 would turn negative
        // and set all the higher bits of the pixel.
        const auto channel = [&](std::size_t offset) {
            return static_cast<std::uint32_t>(
                static_cast<unsigned char>(data[at + i * 3 + offset]));
        };
        image.pixels.push_back(0xFF000000u | (channel(0) << 16) | (channel(1) << 8) | channel(2));
    }
    return image;
}

// A short account of where two images differ, for failure messages.
inline std::string describeDifference(const PpmImage& expected, const PpmImage& actual) {
    std::ostringstream text;
    // Has to come first, as the loop below uses one index for both pixel lists.
    if (expected.width != actual.width || expected.height != actual.height ||
        expected.pixels.size() != actual.pixels.size()) {
        text << "size " << actual.width << 'x' << actual.height << ", expected " << expected.width
             << 'x' << expected.height;
        return text.str();
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        if (expected.pixels[i] == actual.pixels[i]) {
            continue;
        }
        // Only the first ten differences are written out; the rest are just counted.
        if (differing < 10) {
            const auto width = static_cast<std::size_t>(expected.width);
            // Turns the index into column and row: with a width of 4, index 6 is (2, 1). std::dec
            // at the end keeps the next coordinates and the total decimal.
            text << "(" << i % width << ", " << i / width << "): 0x" << std::hex << actual.pixels[i]
                 << ", expected 0x" << expected.pixels[i] << std::dec << '\n';
        }
        ++differing;
    }
    text << differing << " pixel(s) differ";
    return text.str();
}

}  // namespace pelmor::test
