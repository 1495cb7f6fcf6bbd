// Closes in a row: 1 → at once, 2 → 100 ms, 3 → 200 ms, ... 8 → 6.4 s, 9 → given up.
#include "platform/wayland/surface_recreation.h"

namespace pelmor {

std::optional<SurfaceRecreation::Duration> SurfaceRecreation::closed(Duration lived) {
    if (lived >= kLongLife) {
        inARow_ = 0;
    }
    if (inARow_ >= kMostInARow) {
        return std::nullopt;  // given up; stays so until reset or a surface lives long
    }
    ++inARow_;
    return inARow_ == 1 ? Duration{0} : kFirstPause * (1 << (inARow_ - 2));
}

}  // namespace pelmor
