// Nearest-neighbour scaling by whole factors.
#include "platform/win32/pixel_scaling.h"

namespace pelmor::win32 {

RECT toRect(const FormRect& rect, int factor) {
    // Scaled before the edges are read: a RECT holds edges, not a size.
    const FormRect at = rect.scaled(factor);
    return {at.left, at.top, at.right(), at.bottom()};
}

SIZE scaledClientSize(int width, int height, UINT dpi) {
    const int factor = scaleFactorForDpi(static_cast<int>(dpi));
    // With a factor of 2, 300 by 200 becomes 600 by 400.
    return {width * factor, height * factor};
}

}  // namespace pelmor::win32
