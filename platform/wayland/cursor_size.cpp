// XCURSOR_SIZE is read as the X cursor library reads it: a plain decimal number.
#include "platform/wayland/cursor_size.h"

#include <cerrno>
#include <cstdlib>

namespace pelmor {

int cursorSizeFrom(const char* value) {
    constexpr int kUsual = 24;
    constexpr long kLargest = 512;
    if (!value || !*value) {
        return kUsual;
    }
    char* end = nullptr;
    errno = 0;
    const long size = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || size < 1 || size > kLargest) {
        return kUsual;
    }
    return static_cast<int>(size);
}

}  // namespace pelmor
