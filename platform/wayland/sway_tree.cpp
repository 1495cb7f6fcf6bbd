// A window sway shows fullscreen on an output lies under that output's node in the tree; one
// fullscreen across every output may lie under any of them.
#include "platform/wayland/sway_tree.h"

#include <algorithm>

namespace pelmor {

namespace {

bool sameArea(const OutputArea& a, const OutputArea& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Whether `node` or a node below it is a shown window fullscreen in `lowestMode` or wider.
bool holdsShownFullscreen(const SwayNode& node, int lowestMode) {
    if (node.visible && node.fullscreenMode >= lowestMode) {
        return true;
    }
    return std::any_of(node.nodes.begin(), node.nodes.end(), [lowestMode](const SwayNode& child) {
        return holdsShownFullscreen(child, lowestMode);
    });
}

// Whether an output of `area` at or below `node` holds a shown window fullscreen on it. The
// scratchpad's output ("__i3") may have any output's area, and shows nothing.
bool outputShowsFullscreen(const SwayNode& node, const OutputArea& area) {
    if (node.kind == SwayNode::Kind::Output) {
        return sameArea(node.rect, area) && holdsShownFullscreen(node, 1);
    }
    return std::any_of(node.nodes.begin(), node.nodes.end(), [&area](const SwayNode& child) {
        return outputShowsFullscreen(child, area);
    });
}

}  // namespace

bool showsFullscreen(const SwayNode& root, const OutputArea& area) {
    return holdsShownFullscreen(root, 2) || outputShowsFullscreen(root, area);
}

}  // namespace pelmor
