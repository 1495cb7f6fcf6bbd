// The logical area is worked out once everything of an output is known (at its done event),
// whatever order its mode and its scale came in.
#include "platform/wayland/output_geometry.h"

#include <algorithm>

namespace pelmor {

std::int32_t outputScale(std::int32_t told) {
    return std::clamp(told, 1, kLargestOutputScale);
}

OutputArea logicalArea(const OutputReport& report) {
    const bool quarterTurn = (report.transform & 1) != 0;
    const std::int32_t width = quarterTurn ? report.modeHeight : report.modeWidth;
    const std::int32_t height = quarterTurn ? report.modeWidth : report.modeHeight;
    const std::int32_t scale = std::max(report.scale, 1);  // the layout's, however large
    return {report.logicalX.value_or(report.x), report.logicalY.value_or(report.y),
            report.logicalWidth.value_or(width / scale),
            report.logicalHeight.value_or(height / scale)};
}

}  // namespace pelmor
