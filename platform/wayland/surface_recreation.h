// When to make the window's surface again after the compositor closed it: at once the first
// time, then after a pause that doubles while the compositor keeps closing the new ones soon
// after they were made, until it gives up.
#pragma once

#include <chrono>
#include <optional>

namespace pelmor {

class SurfaceRecreation {
public:
    using Duration = std::chrono::milliseconds;

    // A surface that lived this long was not closed "soon": the count starts again.
    static constexpr Duration kLongLife{5000};
    static constexpr Duration kFirstPause{100};
    static constexpr int kMostInARow = 8;

    // The compositor closed a surface that had lived `lived`: the pause before the next one,
    // or nothing when it is time to give up.
    std::optional<Duration> closed(Duration lived);
    // A new reason to make a surface (an output came or went): the count starts again.
    void reset() { inARow_ = 0; }

private:
    int inARow_ = 0;
};

}  // namespace pelmor
