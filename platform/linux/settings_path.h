// Where the settings file pelm.ini lives: beside the executable when possible, else in the
// user's configuration folder.
#pragma once

#include <functional>
#include <string>

namespace pelmor {

inline constexpr const char* kSettingsFileName = "pelm.ini";

// The directory of the running executable without a trailing slash ("/" for the root); empty
// when /proc/self/exe cannot be read.
std::string executableDirectory();

// True when a new file can be made in `directory`.
bool canCreateFilesIn(const std::string& directory);

using DirectoryCheck = std::function<bool(const std::string&)>;

// `<exeDir>/pelm.ini` when that file exists or exeDir takes new files; otherwise
// `<config>/pelmor/pelm.ini`, where config is `xdgConfigHome` when it is an absolute path, else
// `<home>/.config`, and the missing folders on the way are made 0700. Null means unset. When no
// configuration folder is known either, the path beside the executable; empty when exeDir is
// empty too.
std::string settingsFilePath(const std::string& exeDir, const char* xdgConfigHome, const char* home,
                             const DirectoryCheck& isWritable = canCreateFilesIn);
// The same for this process: its executable, XDG_CONFIG_HOME, and HOME or the user's home
// directory from the password database.
std::string settingsFilePath();

}  // namespace pelmor
