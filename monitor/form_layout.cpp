// Whole-number scaling of the forms' layouts.
#include "monitor/form_layout.h"

#include <algorithm>

namespace pelmor {

int scaleFactorForDpi(int dpi) {
    return std::max(1, (dpi + kDesignDpi / 2) / kDesignDpi);
}

int designCoordinate(int clientCoordinate, int factor) {
    const int quotient = clientCoordinate / factor;
    return (clientCoordinate % factor != 0 && clientCoordinate < 0) ? quotient - 1 : quotient;
}

}  // namespace pelmor
