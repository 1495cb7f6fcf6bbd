// An output's place and size on the compositor's layout, from what the compositor says of it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/wayland/layer_placement.h"

namespace pelmor {

// What the compositor told of one output so far. The logical position and size come from
// xdg-output where the compositor offers it; otherwise they follow from the rest.
struct OutputReport {
    std::int32_t x = 0;  // wl_output.geometry: the top-left corner on the layout
    std::int32_t y = 0;
    std::int32_t modeWidth = 0;  // the current mode, in the output's own pixels
    std::int32_t modeHeight = 0;
    std::int32_t transform = 0;  // wl_output.transform: the odd ones turn by a quarter
    std::int32_t scale = 1;
    std::optional<std::int32_t> logicalX, logicalY;  // xdg-output
    std::optional<std::int32_t> logicalWidth, logicalHeight;
};

// The largest output scale taken as told: the densest screens are drawn at 3 or 4, and a larger
// number is a compositor's mistake that would ask for pictures of hundreds of megabytes.
constexpr std::int32_t kLargestOutputScale = 8;

// The whole scale an output's pictures are drawn at: as told, within 1 to kLargestOutputScale.
std::int32_t outputScale(std::int32_t told);

// The output's area on the layout in logical pixels: xdg-output's when it said so, else the
// mode turned by the transform and divided by the scale, as the compositor lays it out.
OutputArea logicalArea(const OutputReport& report);

}  // namespace pelmor
