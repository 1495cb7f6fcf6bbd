// Finding the icon themes beside the executable.
#include "platform/linux/icon_theme_place.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "res/pictures.h"

namespace pelmor {

namespace {

// The themes hold every status icon or none: one is looked for.
bool holdsStatusIcons(const std::filesystem::path& themes) {
    const std::filesystem::path icon = themes / "hicolor" / IconThemeFolder{16, 1}.path() /
                                       "status" / (std::string(statusIconName(0)) + ".png");
    // With the error code overload, a folder that is missing or cannot be read counts as holding
    // no icons instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(icon, error);
}

}  // namespace

std::optional<std::string> iconThemesBeside(const std::string& exeDir) {
    if (exeDir.empty()) {
        return std::nullopt;
    }
    const std::filesystem::path dir(exeDir);
    // The order decides: where both folders hold the icons, the one directly beside the executable
    // wins.
    for (const std::filesystem::path& themes : {dir / "icons", dir / ".." / "share" / "icons"}) {
        if (holdsStatusIcons(themes)) {
            // Resolves ".." by text alone, without following links: /opt/x/bin/../share/icons
            // becomes /opt/x/share/icons.
            return themes.lexically_normal().string();
        }
    }
    return std::nullopt;
}

std::string iconThemeSearchPath(const std::string& themes, const char* xdgDataDirs) {
    std::string_view dirs = xdgDataDirs != nullptr && *xdgDataDirs != '\0'
                                ? std::string_view(xdgDataDirs)
                                : std::string_view("/usr/local/share:/usr/share");
    // Both sides are compared in normal form, so /usr//share/icons equals /usr/share/icons.
    const std::filesystem::path wanted = std::filesystem::path(themes).lexically_normal();
    while (!dirs.empty()) {
        const std::size_t end = dirs.find(':');
        const std::string_view dir = dirs.substr(0, end);
        // An empty entry, as in "/a::/b", is skipped; joined with "icons" it would become a
        // relative path.
        if (!dir.empty() && (std::filesystem::path(dir) / "icons").lexically_normal() == wanted) {
            return {};
        }
        // The last entry has no colon after it; npos + 1 wraps to 0, so without this case the loop
        // would take the same entry forever.
        dirs = end == std::string_view::npos ? std::string_view() : dirs.substr(end + 1);
    }
    return themes;
}

}  // namespace pelmor
