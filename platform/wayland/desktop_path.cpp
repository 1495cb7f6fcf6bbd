// The choice of the main window's path: layer shell, X11, or a plain window.
#include "platform/wayland/desktop_path.h"

#include <ranges>

namespace pelmor {

namespace {

// "xcb", "wayland", "wayland-egl;xcb", "xcb:option": platforms of a desktop session only.
bool namesOnlyDesktopPlatforms(std::string_view variable) {
    bool any = false;
    for (const auto part : std::views::split(variable, ';')) {
        std::string_view entry(part.begin(), part.end());
        // Without a colon, `find` returns `npos` and `substr` keeps the whole entry; "xcb:option"
        // is cut to "xcb".
        entry = entry.substr(0, entry.find(':'));
        if (entry.empty()) {
            continue;
        }
        // "xcb" must match exactly, while the prefix test lets "wayland-egl" through. One other
        // name settles it: "xcb;offscreen" gives false.
        if (entry != "xcb" && !entry.starts_with("wayland")) {
            return false;
        }
        any = true;
    }
    // Still false when there were only empty entries, as in ";", so such a value counts as a
    // choice for this run.
    return any;
}

}  // namespace

PathChoice chooseDesktopPath(std::string_view qtPlatformVariable,
                             const std::function<WaylandReach()>& probeWayland,
                             const std::function<bool()>& probeX11) {
    // The emptiness test comes first because the helper returns false for an empty string, which
    // would skip both probes when the variable is unset.
    if (!qtPlatformVariable.empty() && !namesOnlyDesktopPlatforms(qtPlatformVariable)) {
        return {DesktopPath::Plain, {}, {}};
    }
    const WaylandReach wayland = probeWayland();
    if (wayland == WaylandReach::LayerShell) {
        return {DesktopPath::LayerShell, "wayland", {}};
    }
    const bool onWayland = wayland == WaylandReach::Plain;
    // X11 is preferred even when a plain Wayland display answered; that result then only adds the
    // notice.
    if (probeX11()) {
        return {DesktopPath::X11, "xcb",
                onWayland ? "this Wayland desktop offers no layer shell: the window runs through "
                            "XWayland, where the compositor decides whether it stays on top"
                          : std::string()};
    }
    if (onWayland) {
        return {DesktopPath::Plain, "wayland",
                "this Wayland desktop offers no layer shell and no X display: a plain window, "
                "which cannot place itself or stay on top; the stored position is kept"};
    }
    return {DesktopPath::Plain, {}, {}};
}

}  // namespace pelmor
