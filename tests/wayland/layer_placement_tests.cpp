// Placing the layer-shell window by margins on the outputs, and following the pointer in a drag.
#include "platform/wayland/layer_placement.h"

#include <array>

#include <gtest/gtest.h>

namespace pelmor {
namespace {

// A 1920x1080 output with a 1280x1024 one to its left, 200 pixels higher.
constexpr std::array<OutputArea, 2> kOutputs{OutputArea{0, 0, 1920, 1080},
                                             OutputArea{-1280, -200, 1280, 1024}};

TEST(LayerPlacement, PositionPicksTheOutputThatHoldsItElseTheNearestAndKeepsItAsMargins) {
    struct Case {
        WindowPosition at;
        std::size_t output;
        Margins margins;
    };
    const Case cases[] = {
        {{100, 5}, 0, {100, 5}},
        {{-1200, -150}, 1, {80, 50}},
        {{1919, 1079}, 0, {1919, 1079}},
        {{2500, 300}, 0, {2500, 300}},   // right of everything: the nearest, unchanged
        {{-1300, 900}, 1, {-20, 1100}},  // below and left of the left output
        {{-10, -190}, 1, {1270, 10}},    // above the main output, nearer the left one
    };
    for (const Case& c : cases) {
        const std::size_t output = outputFor(c.at, kOutputs);
        EXPECT_EQ(output, c.output) << c.at.left << "," << c.at.top;
        const Margins margins = marginsOn(c.at, kOutputs[output]);
        EXPECT_EQ(margins.left, c.margins.left) << c.at.left << "," << c.at.top;
        EXPECT_EQ(margins.top, c.margins.top) << c.at.left << "," << c.at.top;
    }
}

TEST(LayerPlacement, DragFollowsThePointerAsTheCompositorKeepsItOnTheLayout) {
    // Pressed 3 pixels into the strip of a window at 300, 200.
    PointerDrag drag({300, 200}, {303.0, 210.0});
    WindowPosition at = drag.follow(100.5, 50.25, kOutputs);
    EXPECT_EQ(at.left, 401);  // half pixels of motion round as the pointer's pixel does
    EXPECT_EQ(at.top, 250);
    // A fast move far past the right edge: the pointer stops at the last column, so does the
    // window's offset from it; coming back moves it at once.
    at = drag.follow(5000, 0, kOutputs);
    EXPECT_EQ(at.left, 300 + (1919 - 303));
    at = drag.follow(-100, 0, kOutputs);
    EXPECT_EQ(at.left, 300 + (1819 - 303));
    // Onto the output on the left, in many small steps.
    for (int i = 0; i < 300; ++i) {
        at = drag.follow(-10, -1, kOutputs);
    }
    EXPECT_EQ(at.left, 300 + (-1181 - 303));
    EXPECT_EQ(at.top, 200 + (-40 - 210));  // the pointer at y -39.75
}

TEST(LayerPlacement, WindowOverABandThatPanelsReserveAlongEitherEdge) {
    // A 1280x720 output right of another; a 30 pixel bar on one of its horizontal edges.
    const OutputArea output{1920, 0, 1280, 720};
    const UsableSize barOf30{1280, 690};
    struct Case {
        WindowPosition at;
        UsableSize usable;
        bool over;
    };
    const Case cases[] = {
        {{2220, 4}, barOf30, true},
        {{2220, -31}, barOf30, true},    // one row on the output, in the band
        {{2220, 30}, barOf30, false},    // just below the top band
        {{2220, 658}, barOf30, false},   // its last row just above the bottom band
        {{2220, 659}, barOf30, true},
        {{2220, 300}, barOf30, false},
        {{2220, 4}, {1280, 720}, false},   // nothing reserved
        {{1921, 300}, {1240, 720}, true},  // a 40 pixel dock on a side
        {{3150, 300}, {1240, 720}, true},
        {{2500, 300}, {1240, 720}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(overReservedBand(c.at, 104, 32, output, c.usable), c.over)
            << c.at.left << "," << c.at.top << " in " << c.usable.width << "x" << c.usable.height;
    }
}

TEST(LayerPlacement, OverlayOnlyOverAPanelAndWhenNoFullscreenWindowCanBeCovered) {
    EXPECT_EQ(layerFor(false, true, true, false), Layer::Bottom);
    EXPECT_EQ(layerFor(true, false, true, false), Layer::Top);
    EXPECT_EQ(layerFor(true, true, true, false), Layer::Overlay);
    EXPECT_EQ(layerFor(true, true, true, true), Layer::Top);    // a fullscreen window there
    EXPECT_EQ(layerFor(true, true, false, false), Layer::Top);  // fullscreen windows unseen
}

}  // namespace
}  // namespace pelmor
