// Where the settings file pelm.ini lives: beside a build tree's or an unpacked copy's executable
// when possible, else (and always for an installed program) in the user's configuration folder.
#pragma once

#include <functional>
#include <string>

namespace pelmor {

inline constexpr const char* kSettingsFileName = "pelm.ini";

// The directory of the running executable without a trailing slash ("/" for the root); empty
// when /proc/self/exe cannot be read.
std::string executableDirectory();

// True when a new file can be made in `directory`. Leaves nothing there that the next start
// would not clear, whenever the program is cut off.
bool canCreateFilesIn(const std::string& directory);

using DirectoryCheck = std::function<bool(const std::string&)>;

// Where a copy of the program keeps its settings.
enum class SettingsPlace {
    // A build tree or an unpacked copy: beside the executable where it can.
    BesideExecutable,
    // An installed program: the user's configuration folder, whoever runs it.
    ConfigurationFolder,
};

// True for the folders of installed software: /usr and everything below it, /bin, /sbin, and
// /opt and everything below it. Their files belong to the package manager or the
// administrator, so the program adds none of its own there.
bool isSystemLocation(const std::string& directory);

// ConfigurationFolder for a build made for installation and for an executable in a system
// location; BesideExecutable otherwise.
SettingsPlace settingsPlaceFor(const std::string& exeDir, bool builtForInstallation);

// BesideExecutable: `<exeDir>/pelm.ini` when that file exists or exeDir takes new files;
// otherwise `<config>/pelmor/pelm.ini`, where config is `xdgConfigHome` when it is an absolute
// path, else `<home>/.config`, and the missing folders on the way are made 0700. Null means
// unset. When no configuration folder is known either, the path beside the executable; empty
// when exeDir is empty too.
// ConfigurationFolder: `<config>/pelmor/pelm.ini` in any case, made the same way; empty when no
// configuration folder is known, so that nothing is written at all.
std::string settingsFilePath(SettingsPlace place, const std::string& exeDir,
                             const char* xdgConfigHome, const char* home,
                             const DirectoryCheck& isWritable = canCreateFilesIn);
// The same for this process: its executable, how it was built, XDG_CONFIG_HOME, and HOME or the
// user's home directory from the password database.
std::string settingsFilePath();

}  // namespace pelmor
