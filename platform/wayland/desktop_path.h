// Which way the main window reaches the desktop, decided once before Qt starts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace pelmor {

enum class DesktopPath {
    LayerShell,  // a native Wayland surface on the compositor's layer above the windows
    X11,         // an X11 window, through XWayland on a Wayland desktop
    Plain,       // Qt's own window on whatever platform it runs
};

// What a Wayland display named by the environment offers.
enum class WaylandReach { None, Plain, LayerShell };

struct PathChoice {
    DesktopPath path;
    std::string qtPlatform;  // the platform Qt is to use; empty leaves Qt's own choice
    std::string notice;      // one line for standard error when the path is not the full one
};

// `qtPlatformVariable` is QT_QPA_PLATFORM as set. It names Qt's desktop platforms (wayland,
// xcb) as a preference for all Qt programs, which this program overrides; any other platform
// (offscreen, vnc, ...) is a choice for this run and wins. The probes run only when needed,
// the X11 one only without a layer shell.
PathChoice chooseDesktopPath(std::string_view qtPlatformVariable,
                             const std::function<WaylandReach()>& probeWayland,
                             const std::function<bool()>& probeX11);

// The probes for the displays the environment names: WAYLAND_DISPLAY and DISPLAY.
WaylandReach probeWaylandDisplay();
bool probeX11Display();

}  // namespace pelmor
