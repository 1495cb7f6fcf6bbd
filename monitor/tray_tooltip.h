// The tray icon's tooltip: which texts the icon takes and which it refuses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmor {

class TrayTooltip {
public:
    // The longest tooltip the icon holds, in UTF-16 units: its buffer of 64 ends with a zero.
    static constexpr std::size_t kMaxLength = 63;

    // Takes `text` (UTF-8) as the tooltip and says whether it changed. A text equal to the
    // tooltip is ignored, and so is one too long for the icon: the previous tooltip stays.
    bool set(std::string_view text);

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The number of UTF-16 units that the UTF-8 `text` becomes.
std::size_t utf16Length(std::string_view text);

}  // namespace pelmor
