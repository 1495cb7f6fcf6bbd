// Which outputs show a fullscreen window, by sway's own tree of outputs, workspaces and windows
// (its IPC's answer to get_tree). The foreign toplevel protocol tells a window fullscreen and on
// its output also while its workspace is not the one shown there; sway's tree tells whether a
// window is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wayland/layer_placement.h"

namespace pelmor {

struct SwayNode {
    enum class Kind { Output, Other };
    Kind kind = Kind::Other;
    OutputArea rect{0, 0, 0, 0};  // on the layout, in logical pixels
    // sway's fullscreen_mode: 0 none, 1 fullscreen on its output, 2 across every output.
    int fullscreenMode = 0;
    bool visible = false;  // a window shown: its workspace is the one its output shows
    std::vector<SwayNode> nodes;  // tiled and floating alike
};

// Whether the output with `area` shows a fullscreen window: one fullscreen on that output whose
// workspace is shown there, or one fullscreen across every output.
bool showsFullscreen(const SwayNode& root, const OutputArea& area);

}  // namespace pelmor
