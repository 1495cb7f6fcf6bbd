// CreateIconIndirect on a 32-bit top-down DIB and a 1-bit mask.
#include "platform/win32/gdi_icons.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/pixel_scaling.h"

namespace pelmor::win32 {

namespace {

// A GDI bitmap deleted when it goes out of scope.
struct BitmapHolder {
    HBITMAP bitmap;
    ~BitmapHolder() {
        // Null when the creation failed; createIcon wraps the handles before checking them.
        if (bitmap) {
            DeleteObject(bitmap);
        }
    }
};

// Gives null on failure, which createIcon turns into its exception. The picture must hold width
// times height pixels, since the loop writes as many as argb has into memory sized by the header.
HBITMAP createColourBitmap(const Picture& picture) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = picture.width;
    header.bV5Height = -picture.height;  // top-down, as the picture's rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    // The masks describe each pixel as one 32-bit value with alpha in the top byte, the layout of
    // the picture's own values, so they are copied unchanged.
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                      DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!bitmap) {
        return nullptr;
    }
    // Transparent pixels are black with alpha 0, so that drawing through the mask adds nothing.
    auto* out = static_cast<std::uint32_t*>(bits);
    // Rows of 32-bit pixels have no padding, so one running index covers the whole bitmap.
    for (std::size_t i = 0; i < picture.argb.size(); ++i) {
        out[i] = isOpaque(picture.argb[i]) ? picture.argb[i] : 0;
    }
    GdiFlush();
    return bitmap;
}

HBITMAP createMaskBitmap(const Picture& picture) {
    // Rows of 1-bit pixels padded to 16 bits, as CreateBitmap expects; a set bit is transparent.
    const int stride = ((picture.width + 15) / 16) * 2;
    // All pixels start as opaque. The stride is 2 bytes for a width of 16 and 4 for 17.
    std::vector<BYTE> mask(
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (!isOpaque(picture.pixel(x, y))) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in the row's second
                // byte.
                mask[static_cast<std::size_t>(y * stride + x / 8)] |=
                    static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
    }
    return CreateBitmap(picture.width, picture.height, 1, 1, mask.data());
}

}  // namespace

OwnedIcon& OwnedIcon::operator=(OwnedIcon&& other) noexcept {
    if (this != &other) {
        // The new icon is in place before the old one is destroyed, at the end of this block.
        OwnedIcon old(std::exchange(icon_, other.release()));
    }
    return *this;
}

OwnedIcon::~OwnedIcon() {
    if (icon_) {
        DestroyIcon(icon_);
    }
}

// The caller must destroy the icon from here on; the holder is left empty, so its destructor does
// nothing.
HICON OwnedIcon::release() {
    return std::exchange(icon_, nullptr);
}

OwnedIcon createIcon(const Picture& picture) {
    // CreateIconIndirect copies both bitmaps, so the holders may delete them on return and on the
    // throw alike.
    const BitmapHolder colour{createColourBitmap(picture)};
    const BitmapHolder mask{createMaskBitmap(picture)};
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour.bitmap;
    info.hbmMask = mask.bitmap;
    HICON icon = colour.bitmap && mask.bitmap ? CreateIconIndirect(&info) : nullptr;
    if (!icon) {
        throw std::runtime_error("cannot make an icon of " + std::to_string(picture.width) +
                                 " by " + std::to_string(picture.height) + " pixels");
    }
    return OwnedIcon(icon);
}

OwnedIcon createStatusIcon(int index, int size) {
    return createIcon(fitToSquare(statusImage(index), size));
}

}  // namespace pelmor::win32
