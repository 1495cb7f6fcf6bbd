// The Windows power query and clock behind the core's interfaces.
#include "platform/win32/win32_power.h"

namespace pelmor::win32 {

SystemPowerStatus fromSystemPowerStatus(bool succeeded, const SYSTEM_POWER_STATUS& status) {
    if (!succeeded) {
        return {};
    }
    return {true, status.ACLineStatus, status.BatteryLifePercent};
}

SystemPowerStatus Win32PowerSource::query() {
    SYSTEM_POWER_STATUS status{};
    return fromSystemPowerStatus(GetSystemPowerStatus(&status) != FALSE, status);
}

int LocalClock::minuteOfHour() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wMinute;
}

}  // namespace pelmor::win32
