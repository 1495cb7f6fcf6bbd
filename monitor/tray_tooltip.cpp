// The tray icon's tooltip rules.
#include "monitor/tray_tooltip.h"

namespace pelmor {

bool TrayTooltip::set(std::string_view text) {
    if (text == text_ || utf16Length(text) > kMaxLength) {
        return false;
    }
    text_ = std::string(text);
    return true;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            ++units;  // a character starts here
        }
        if (byte >= 0xF0) {
            ++units;  // beyond the basic plane: a surrogate pair
        }
    }
    return units;
}

}  // namespace pelmor
