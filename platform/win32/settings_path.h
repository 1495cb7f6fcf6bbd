// Where pelm.ini lives on Windows: beside the executable when possible, else in the user's
// roaming application data.
#pragma once

#include <functional>
#include <string>

namespace pelmor::win32 {

// The folder of the running executable, without a trailing backslash.
std::wstring executableDirectory();

// True when a new file can really be made in `directory` (tried, not asked of the ACLs).
bool canCreateFilesIn(const std::wstring& directory);

// `<exeDirectory>\pelm.ini` when that file exists or the folder takes new files; otherwise
// `<appData()>\Pelmor\pelm.ini`, making the Pelmor folder. Beside the executable too when no
// application-data folder is known (appData() empty).
std::wstring settingsFilePath(const std::wstring& exeDirectory,
                              const std::function<std::wstring()>& appData);

// The same for this process, with the user's roaming application-data folder (%APPDATA%).
std::wstring settingsFilePath();

}  // namespace pelmor::win32
