// Whole-number scaling of the forms' layouts.
#include "monitor/form_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pelmor {

// Reduces a dpi or a fractional scale to a whole factor of at least 1, and maps client coordinates
// back to the design size. Scale factors and per-screen lists end in this rounding too: 143 dpi
// gives 191 / 96 = 1, 144 gives 192 / 96 = 2.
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

std::string wholeScreenScaleFactors(std::string_view factors) {
    std::string whole;
    while (true) {
        const std::size_t end = std::min(factors.find(';'), factors.size());
        const std::string_view entry = factors.substr(0, end);
        // The last '=' splits the entry, so a screen name may itself contain one.
        const std::size_t equals = entry.rfind('=');
        const std::size_t valueStart = equals == std::string_view::npos ? 0 : equals + 1;
        const std::string_view value = entry.substr(valueStart);
        double scale = 0.0;
        const auto [parsedTo, error] = std::from_chars(value.data(), value.data() + value.size(), scale);
        // from_chars stops at the first character it cannot use, so "1.5x" parses; comparing the
        // end pointer rejects it.
        if (!value.empty() && error == std::errc() && parsedTo == value.data() + value.size()) {
            whole += entry.substr(0, valueStart);
            whole += std::to_string(wholeScaleFactor(scale));
        } else {
            whole += entry;
        }
        if (end == factors.size()) {
            return whole;
        }
        whole += ';';
        factors.remove_prefix(end + 1);
    }
}

int designCoordinate(int clientCoordinate, int factor) {
    // Division truncates toward zero: -1 at factor 2 would give 0, inside the window, so it is
    // lowered to -1.
    const int quotient = clientCoordinate / factor;
    return (clientCoordinate % factor != 0 && clientCoordinate < 0) ? quotient - 1 : quotient;
}

}  // namespace pelmor
