// The power status from GetSystemPowerStatus, and the local clock from GetLocalTime.
#pragma once

#include <windows.h>

#include "monitor/power_status.h"
#include "monitor/window_ops.h"

namespace pelmor::win32 {

// What one GetSystemPowerStatus call gave: only the two fields the program reads, and only
// when the call succeeded.
SystemPowerStatus fromSystemPowerStatus(bool succeeded, const SYSTEM_POWER_STATUS& status);

class Win32PowerSource : public PowerSource {
public:
    SystemPowerStatus query() override;
};

class LocalClock : public Clock {
public:
    int minuteOfHour() override;
};

}  // namespace pelmor::win32
