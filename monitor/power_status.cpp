// Classification of a power query into charge, state and status text.
#include "monitor/power_status.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>

namespace pelmor {

StatusText::StatusText(std::string_view text) {
    length_ = std::min(text.size(), chars_.size() - 1);
    std::copy_n(text.begin(), length_, chars_.begin());
}

std::int32_t chargeFromPercent(std::uint8_t batteryLifePercent) {
    return std::min<std::int32_t>(batteryLifePercent, 100);
}

PowerState batteryState(std::int32_t charge) {
    if (charge < 20) {
        return psCritical;
    }
    if (charge < 40) {
        return psLow;
    }
    if (charge < 60) {
        return psMiddle;
    }
    return psHigh;
}

namespace {

// "A%3d%%" or "B%3d%%": the letter, the charge right-aligned in three places, a percent sign.
// Written without printf, whose MinGW implementation would be a tenth of the Windows program.
StatusText formatStatus(char letter, std::int32_t charge) {
    char digits[12];
    const char* end = std::to_chars(std::begin(digits), std::end(digits), charge).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    std::string text(1, letter);
    text.append(length < 3 ? 3 - length : 0, ' ');
    text.append(digits, length);
    text += '%';
    return StatusText(text);
}

}  // namespace

PowerReading classifyPower(const SystemPowerStatus& status) {
    if (!status.ok) {
        return {StatusText("????"), std::nullopt, std::nullopt};
    }
    const std::int32_t charge = chargeFromPercent(status.BatteryLifePercent);
    // Only an exact 1 is external power; 0, 255 (unknown) and anything else count as battery.
    if (status.ACLineStatus == 1) {
        return {formatStatus('A', charge), charge, psOnLine};
    }
    return {formatStatus('B', charge), charge, batteryState(charge)};
}

}  // namespace pelmor
