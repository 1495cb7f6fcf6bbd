// Whole-number scaling of the forms' layouts.
#include "monitor/form_layout.h"

#include <algorithm>
#include <cmath>

namespace pelmor {

int scaleFactorForDpi(int dpi) {
    return std::max(1, (dpi + kDesignDpi / 2) / kDesignDpi);
}

int wholeScaleFactor(double scale) {
    // Beyond any screen's factor the result no longer fits a dpi; NaN fails every comparison.
    constexpr double kLargest = 1000.0;
    if (!(scale > 0.0)) {
        return 1;
    }
    return scaleFactorForDpi(static_cast<int>(std::lround(std::min(scale, kLargest) * kDesignDpi)));
}

int designCoordinate(int clientCoordinate, int factor) {
    const int quotient = clientCoordinate / factor;
    return (clientCoordinate % factor != 0 && clientCoordinate < 0) ? quotient - 1 : quotient;
}

}  // namespace pelmor
