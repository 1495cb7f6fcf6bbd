// A settings file exactly as a save writes it, for tests of what a start makes of leftovers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "monitor/crc32.h"
#include "monitor/settings_file.h"

namespace pelmor::test {

// `count` entries counting down from 100, the options on, the window at `x`, 5 (or, with the
// position unknown, no position).
inline Profile savedProfile(int count, std::int32_t x, bool positionKnown) {
    StoredSettings settings;
    for (int i = 0; i < count; ++i) {
        appendToLog(settings.LogData, settings.LogCount, 100 - i);
    }
    settings.x = x;
    settings.positionKnown = positionKnown;
    Profile profile;
    writeSettings(profile, settings);
    return profile;
}

// As this version saves it, as its `saveCount`th save.
inline std::string savedSettingsFile(int count, std::int32_t x = 300, std::int32_t saveCount = 1,
                                     bool positionKnown = true) {
    Profile profile = savedProfile(count, x, positionKnown);
    return wholeSaveBytes(profile, saveCount);
}

// As an earlier version saved it, without the mark of a whole save.
inline std::string earlierVersionFile(int count, std::int32_t x = 300) {
    return savedProfile(count, x, true).serialize();
}

// The text of a whole save as versions before the content check wrote it: `body` between the
// mark's first line and its count of saves.
inline std::string wholeSave(std::string_view body, int saveCount) {
    return "; Pelmor settings; a whole save ends with [Save] count\r\n" + std::string(body) +
           "[Save]\r\ncount=" + std::to_string(saveCount) + "\r\n";
}

}  // namespace pelmor::test

namespace pelmor::test {

// The same as this version writes it, with the check of every byte before the check line.
inline std::string checkedSave(std::string_view body, int saveCount) {
    const std::string whole = wholeSave(body, saveCount);
    const std::string before = whole.substr(0, whole.rfind("count="));
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(crc32(before)));
    return before + "check=" + std::to_string(saveCount) + " " + std::to_string(before.size()) +
           " " + crc + "\r\n" + whole.substr(before.size());
}

}  // namespace pelmor::test
