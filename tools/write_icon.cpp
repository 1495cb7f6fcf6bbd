// Writes the program's icons into a hicolor icon theme, into every folder of it at scales 1 and
// 2 (as PNG files, or as SVG drawings of the same pixels where a folder's sizes meet a smaller
// one's), and as SVG files drawn for 44 pixels in its scalable folder: the application
// icon (apps/pelmor.png) and the tray's five status images (status/pelmor-sun.png, ...). Each
// is enlarged pixel by pixel by a whole factor and centred on a transparent square, so it stays
// sharp at every size. Of the application icon's two
// pictures it takes the one that covers the most of the square (the more detailed one on a tie).
// The scalable folder's pictures go once more, as PNG, into the theme's copy under the pixmaps
// folder, where only KDE's icon loader takes them (res/pictures.h, scalableIconSide).
// Usage: write_icon ICON_THEMES PIXMAP_THEMES (the folder "hicolor" is made in each: the
// installation's share/icons and share/pixmaps)
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "res/pictures.h"

namespace {

using pelmor::Picture;

// The sizes the application icon is drawn in, the most detailed first.
constexpr std::array kPictureSizes{32, 16};

struct Placement {
    int pictureSize = 0;
    int factor = 0;
    int offset = 0;  // from the left and from the top
};

Placement placementFor(int size) {
    Placement best;
    for (const int pictureSize : kPictureSizes) {
        const int factor = size / pictureSize;
        if (factor >= 1 && pictureSize * factor > best.pictureSize * best.factor) {
            best = {pictureSize, factor, (size - pictureSize * factor) / 2};
        }
    }
    if (best.factor == 0) {
        throw std::invalid_argument("no picture fits into " + std::to_string(size) + " pixels");
    }
    return best;
}

Picture iconOfSize(int size) {
    const Placement placement = placementFor(size);
    const Picture enlarged =
        pelmor::scaled(pelmor::applicationIcon(placement.pictureSize), placement.factor);
    Picture icon{
        size, size,
        std::vector<std::uint32_t>(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                                   pelmor::transparentPixel)};
    for (int y = 0; y < enlarged.height; ++y) {
        for (int x = 0; x < enlarged.width; ++x) {
            const auto at =
                static_cast<std::size_t>(y + placement.offset) * static_cast<std::size_t>(size) +
                static_cast<std::size_t>(x + placement.offset);
            icon.argb[at] = enlarged.pixel(x, y);
        }
    }
    return icon;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void appendChunk(std::string& out, std::string_view type, std::string_view data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type) + std::string(data);
    out += typed;
    const auto* bytes = reinterpret_cast<const Bytef*>(typed.data());
    appendBigEndian(out, static_cast<std::uint32_t>(
                             crc32(crc32(0, Z_NULL, 0), bytes, static_cast<uInt>(typed.size()))));
}

// Each row as PNG wants it: the filter type 0, then red, green, blue and alpha per pixel.
std::string rgbaRows(const Picture& picture) {
    std::string rows;
    for (int y = 0; y < picture.height; ++y) {
        rows.push_back('\0');
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t argb = picture.pixel(x, y);
            for (const int shift : {16, 8, 0, 24}) {
                rows.push_back(static_cast<char>((argb >> shift) & 0xFF));
            }
        }
    }
    return rows;
}

std::string compressed(const std::string& data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                  reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib could not compress the picture");
    }
    out.resize(length);
    return out;
}

// An 8-bit RGBA PNG with nothing that changes from one build to the next (no time stamp).
std::string png(const Picture& picture) {
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(picture.width));
    appendBigEndian(header, static_cast<std::uint32_t>(picture.height));
    header +=
        std::string_view("\x08\x06\x00\x00\x00", 5);  // depth, RGBA, deflate, filters, no interlace

    std::string out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", compressed(rgbaRows(picture)));
    appendChunk(out, "IEND", "");
    return out;
}

// The picture as an SVG document of its own size: one square-edged rectangle for each run of one
// colour along a row, so that drawn at its size, or at a multiple of it, every pixel is exact.
std::string svg(const Picture& picture) {
    const std::string width = std::to_string(picture.width);
    const std::string height = std::to_string(picture.height);
    std::string out = R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" + width +
                      R"(" height=")" + height + R"(" viewBox="0 0 )" + width + " " + height +
                      R"(" shape-rendering="crispEdges">)" + "\n";
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width;) {
            const std::uint32_t argb = picture.pixel(x, y);
            int run = 1;
            while (x + run < picture.width && picture.pixel(x + run, y) == argb) {
                ++run;
            }
            const unsigned alpha = argb >> 24;
            if (alpha != 0) {
                char colour[8];
                std::snprintf(colour, sizeof colour, "#%06x", argb & 0xFFFFFFu);
                out += R"(<rect x=")" + std::to_string(x) + R"(" y=")" + std::to_string(y) +
                       R"(" width=")" + std::to_string(run) + R"(" height="1" fill=")" + colour +
                       '"';
                if (alpha != 0xFF) {
                    out += R"( fill-opacity=")" + std::to_string(alpha / 255.0) + '"';
                }
                out += "/>\n";
            }
            x += run;
        }
    }
    return out + "</svg>\n";
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// The picture as `kind` holds it: PNG pixels, or an SVG drawing of them.
void writeIcon(const std::filesystem::path& at, std::string_view name, pelmor::IconFileKind kind,
               const Picture& picture) {
    writeFile(at / pelmor::iconFileName(name, kind),
              kind == pelmor::IconFileKind::Drawing ? svg(picture) : png(picture));
}

// The scalable folder of the hicolor theme in `themes`, its pictures drawn for scalableIconSide:
// as SVG in the theme itself, as PNG in its copy under pixmaps.
void writeScalableFolder(const std::filesystem::path& themes, pelmor::IconFileKind kind) {
    const std::filesystem::path scalable = themes / "hicolor" / "scalable";
    writeIcon(scalable / "apps", pelmor::applicationIconName, kind,
              iconOfSize(pelmor::scalableIconSide));
    for (int index = 0; index < pelmor::statusImageCount; ++index) {
        writeIcon(scalable / "status", pelmor::statusIconName(index), kind,
                  pelmor::fitToSquare(pelmor::statusImage(index), pelmor::scalableIconSide));
    }
}

void writeTheme(const std::filesystem::path& themes) {
    const std::filesystem::path hicolor = themes / "hicolor";
    for (const pelmor::IconThemeFolder& folder : pelmor::iconThemeFolders) {
        const std::filesystem::path at = hicolor / folder.path();
        const pelmor::IconFileKind kind = pelmor::iconFileKind(folder);
        writeIcon(at / "apps", pelmor::applicationIconName, kind, iconOfSize(folder.pixels()));
        for (int index = 0; index < pelmor::statusImageCount; ++index) {
            writeIcon(at / "status", pelmor::statusIconName(index), kind,
                      pelmor::fitToSquare(pelmor::statusImage(index), folder.pixels()));
        }
    }
    writeScalableFolder(themes, pelmor::IconFileKind::Drawing);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_icon ICON_THEMES PIXMAP_THEMES\n");
        return 2;
    }
    try {
        writeTheme(argv[1]);
        writeScalableFolder(argv[2], pelmor::IconFileKind::Pixels);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_icon: %s\n", error.what());
        return 1;
    }
    return 0;
}
