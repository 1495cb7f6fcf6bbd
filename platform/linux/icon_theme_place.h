// Where the notification area finds the program's icons by name: the icon themes that a build
// tree, or an installation under any prefix, keeps beside the executable.
#pragma once

#include <optional>
#include <string>

namespace pelmor {

// The folder of icon themes that holds the program's status icons for an executable in
// `exeDir`: `<exeDir>/icons` (a build tree) or `<exeDir>/../share/icons` (an installation),
// whichever holds them; nullopt where neither does (a copied executable), so the icons cannot
// be named.
std::optional<std::string> iconThemesBeside(const std::string& exeDir);

// The folder to give hosts as the item's icon theme path: `themes`, or empty where hosts
// search it anyway, as one of XDG_DATA_DIRS (null or empty: Debian's default) with "/icons".
std::string iconThemeSearchPath(const std::string& themes, const char* xdgDataDirs);

}  // namespace pelmor
