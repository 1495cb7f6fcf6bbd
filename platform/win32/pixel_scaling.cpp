// Nearest-neighbour scaling by whole factors.
#include "platform/win32/pixel_scaling.h"

#include <algorithm>

namespace pelmor::win32 {

RECT toRect(const FormRect& rect, int factor) {
    const FormRect at = rect.scaled(factor);
    return {at.left, at.top, at.right(), at.bottom()};
}

Picture fitToSquare(const Picture& picture, int size) {
    const int factor = std::max(
        1, std::min(size / std::max(1, picture.width), size / std::max(1, picture.height)));
    const Picture large = scaled(picture, factor);
    Picture square{
        size, size,
        std::vector<std::uint32_t>(static_cast<std::size_t>(size) * static_cast<std::size_t>(size),
                                   transparentPixel)};
    const int offsetX = (size - large.width) / 2;
    const int offsetY = (size - large.height) / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int sourceX = x - offsetX;
            const int sourceY = y - offsetY;
            if (sourceX >= 0 && sourceX < large.width && sourceY >= 0 && sourceY < large.height) {
                square.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                            static_cast<std::size_t>(x)] = large.pixel(sourceX, sourceY);
            }
        }
    }
    return square;
}

}  // namespace pelmor::win32
