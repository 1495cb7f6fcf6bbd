// A settings file exactly as a save writes it, for tests of what a start makes of leftovers.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/settings_file.h"

namespace pelmor::test {

// `count` entries counting down from 100, the options on, the window at `x`, 5.
inline std::string savedSettingsFile(int count, std::int32_t x = 300) {
    StoredSettings settings;
    for (int i = 0; i < count; ++i) {
        appendToLog(settings.LogData, settings.LogCount, 100 - i);
    }
    settings.x = x;
    Profile profile;
    writeSettings(profile, settings);
    return profile.serialize();
}

}  // namespace pelmor::test
