// CRC-32 (IEEE 802.3, as zlib and PNG compute it), for the check that a save carries.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelmor {

std::uint32_t crc32(std::string_view bytes);

}  // namespace pelmor
