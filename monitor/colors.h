// Colours as the program stores and compares them: 0x00BBGGRR, blue in the high byte.
#pragma once

#include <cstdint>

namespace pelmor {

using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clRed = 0x000000FF;
inline constexpr TColor clLime = 0x0000FF00;
inline constexpr TColor clBlue = 0x00FF0000;

// The caption colours follow the desktop; the front end maps them to real colours.
enum class CaptionColor { Active, Inactive };

}  // namespace pelmor
