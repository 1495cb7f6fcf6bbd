// The history buffer's append and trimming rule.
#include "monitor/history_log.h"

#include <algorithm>
#include <cassert>

namespace pelmor {

bool trimLog(LogBuffer& data, std::int32_t& count) {
    bool trimmed = false;
    while (count >= kLogTrimAt) {
        // Entry i moves to i - 30, oldest first; the 30 oldest are gone.
        std::copy(data.begin() + kLogTrimDrop, data.begin() + count, data.begin());
        count -= kLogTrimDrop;
        trimmed = true;
    }
    return trimmed;
}

std::size_t trimmedCount(std::size_t count) {
    constexpr auto trimAt = static_cast<std::size_t>(kLogTrimAt);
    constexpr auto drop = static_cast<std::size_t>(kLogTrimDrop);
    if (count < trimAt) {
        return count;
    }
    // Each trim drops 30 until fewer than 180 remain: 180 gives 150, 250 gives 160.
    const std::size_t trims = (count - trimAt) / drop + 1;
    return count - trims * drop;
}

void appendToLog(LogBuffer& data, std::int32_t& count, std::int32_t charge) {
    assert(count >= 0 && count < kLogTrimAt);
    data[static_cast<std::size_t>(count)] = charge;
    ++count;
    trimLog(data, count);
}

}  // namespace pelmor
