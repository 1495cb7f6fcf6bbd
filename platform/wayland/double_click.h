// Which presses of the left button make a double click on the layer-shell window, which gets
// only the presses from the compositor.
#pragma once

#include <cstdint>

namespace pelmor {

class DoubleClick {
public:
    // How far apart two presses of a double click may be, as the desktop sets it.
    struct Limits {
        std::uint32_t intervalMs;
        double distance;  // along each axis
    };

    // A press at `time` (the compositor's milliseconds, which wrap) at (x, y): whether it ends
    // a double click with the press before it. A third press starts a new pair.
    bool press(std::uint32_t time, double x, double y, Limits limits);
    // A press that counted for something else (a drag): the next one starts a pair.
    void forget() { counted_ = false; }

private:
    std::uint32_t time_ = 0;
    double x_ = 0;
    double y_ = 0;
    bool counted_ = false;  // the last press may start a pair
};

}  // namespace pelmor
