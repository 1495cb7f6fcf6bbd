// Which whole pixel a mouse button was pressed in, on a window scaled by a factor above 1.
// Qt hands the widget a press position already rounded to the nearest logical pixel, so at
// scale 2 a press on the right half of column 6 arrives as column 7. The window's own device
// pixels, seen before Qt rounds them, tell the pixel that was really under the pointer.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace pelmor {

class PressedPixels {
public:
    struct Pixel {
        int x;
        int y;
    };

    // A press at device pixel (deviceX, deviceY) of the window, `ratio` device pixels to a
    // logical one, stamped `time` by the display server.
    void record(std::uint64_t time, double deviceX, double deviceY, double ratio) {
        const double scale = ratio > 0 ? ratio : 1.0;
        presses_[next_] = {time,
                           {static_cast<int>(std::floor(deviceX / scale)),
                            static_cast<int>(std::floor(deviceY / scale))}};
        next_ = (next_ + 1) % presses_.size();
    }

    // The logical pixel of the press stamped `time`, if it was recorded. A few are kept:
    // Qt may deliver a press after the display server's next ones were read.
    std::optional<Pixel> at(std::uint64_t time) const {
        for (const Press& press : presses_) {
            if (press.time == time && press.time != 0) {
                return press.pixel;
            }
        }
        return std::nullopt;
    }

private:
    struct Press {
        std::uint64_t time;
        Pixel pixel;
    };
    std::array<Press, 8> presses_{};
    std::size_t next_ = 0;
};

}  // namespace pelmor
