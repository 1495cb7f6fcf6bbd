// The per-minute charge history and its trimming rule.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelmor {

inline constexpr std::int32_t kLogCapacity = 200;  // entries in LogData
inline constexpr std::int32_t kLogTrimAt = 180;    // a count this high is trimmed at once
inline constexpr std::int32_t kLogTrimDrop = 30;   // oldest entries dropped by a trim

using LogBuffer = std::array<std::int32_t, kLogCapacity>;

// Drops the oldest kLogTrimDrop entries while count is kLogTrimAt or more.
// Returns true when it dropped anything.
bool trimLog(LogBuffer& data, std::int32_t& count);

// The count that repeated trims leave from a history of `count` entries (used on loading,
// where a hand-edited file may hold more than the sampler ever keeps).
std::size_t trimmedCount(std::size_t count);

// Appends one charge and trims; count must be below kLogTrimAt before the call.
void appendToLog(LogBuffer& data, std::int32_t& count, std::int32_t charge);

}  // namespace pelmor
