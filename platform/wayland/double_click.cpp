// Two presses close enough in time and place, the first not already the end of a pair.
#include "platform/wayland/double_click.h"

#include <cmath>

namespace pelmor {

bool DoubleClick::press(std::uint32_t time, double x, double y, Limits limits) {
    // Unsigned: a difference across the clock's wrap is still the time between them.
    const bool twice = counted_ && time - time_ < limits.intervalMs &&
                       std::abs(x - x_) <= limits.distance && std::abs(y - y_) <= limits.distance;
    counted_ = !twice;
    time_ = time;
    x_ = x;
    y_ = y;
    return twice;
}

}  // namespace pelmor
