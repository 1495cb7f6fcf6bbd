// Which outputs sway's tree says show a fullscreen window.
#include "platform/wayland/sway_tree.h"

#include <gtest/gtest.h>

namespace pelmor {
namespace {

// Builds small sway trees by hand and asks showsFullscreen about two neighbouring outputs. An
// output is identified by its area alone, so these two constants serve both as rectangles in the
// tree and as the question asked. The answer depends on a window's fullscreen mode, its visibility
// and the output it hangs under.
constexpr OutputArea kLeft{0, 0, 1280, 720};
constexpr OutputArea kRight{1280, 0, 1920, 1080};

SwayNode window(int fullscreenMode, bool visible) {
    SwayNode node;
    node.fullscreenMode = fullscreenMode;
    node.visible = visible;
    return node;
}

SwayNode output(OutputArea area, std::vector<SwayNode> workspaces) {
    SwayNode node;
    node.kind = SwayNode::Kind::Output;
    node.rect = area;
    node.nodes = std::move(workspaces);
    return node;
}

// root > outputs > workspaces > windows, the windows on the left output's workspaces.
SwayNode treeWith(std::vector<SwayNode> shownWorkspace, std::vector<SwayNode> hiddenWorkspace) {
    SwayNode shown;
    shown.nodes = std::move(shownWorkspace);
    SwayNode hidden;
    hidden.nodes = std::move(hiddenWorkspace);
    // With two outputs of the same area, a search that stopped at the first match would find only
    // an empty workspace and miss the windows on the left output.
    SwayNode root;
    // The scratchpad's output first, of the left one's area, as sway lists it.
    root.nodes = {output(kLeft, {SwayNode{}}), output(kLeft, {shown, hidden}),
                  output(kRight, {SwayNode{}})};
    return root;
}

TEST(SwayTree, ShowsAFullscreenWindowOnlyWhereItIsShown) {
    struct Row {
        const char* what;
        SwayNode tree;
        bool left;
        bool right;
    };
    // The container itself is left at its defaults, so the window is found only by descending
    // below the workspace's direct children.
    SwayNode container;  // a split holding a fullscreen window
    container.nodes = {window(0, true), window(1, true)};
    // Mode 1 covers the output the window hangs under. Mode 2 covers both, so kRight is true
    // although the window sits in the left output's branch.
    const Row rows[] = {
        {"none fullscreen", treeWith({window(0, true)}, {window(0, false)}), false, false},
        {"fullscreen on the workspace shown", treeWith({window(1, true)}, {}), true, false},
        {"fullscreen on a workspace not shown", treeWith({window(0, true)}, {window(1, false)}),
         false, false},
        {"fullscreen in a split", treeWith({container}, {}), true, false},
        {"across every output, shown", treeWith({window(2, true)}, {}), true, true},
        {"across every output, not shown", treeWith({}, {window(2, false)}), false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(showsFullscreen(row.tree, kLeft), row.left) << row.what;
        EXPECT_EQ(showsFullscreen(row.tree, kRight), row.right) << row.what;
    }
}

// Areas have to match exactly: one row less in height or one pixel of offset already finds no
// output.
TEST(SwayTree, KnowsNoOutputOfAnotherArea) {
    const SwayNode tree = treeWith({window(1, true)}, {});
    EXPECT_FALSE(showsFullscreen(tree, OutputArea{0, 0, 1280, 719}));
    EXPECT_FALSE(showsFullscreen(tree, OutputArea{1, 0, 1280, 720}));
}

}  // namespace
}  // namespace pelmor
