// Where the window starts: a stored position that a connected monitor shows is kept; one that
// none shows, by the rule of the primary monitor, goes back to 100,5.
#include "monitor/screen_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor {
namespace {

constexpr WindowSize kWindow{104, 32};

struct Case {
    const char* what;
    WindowPosition stored;
    WindowPosition expected;
};

void expectStarts(const StartScreens& screens, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.stored.left) + "," +
                     std::to_string(c.stored.top));
        const WindowPosition start = startPosition(c.stored, screens);
        EXPECT_EQ(start.left, c.expected.left);
        EXPECT_EQ(start.top, c.expected.top);
    }
}

constexpr WindowPosition kReset = kDefaultWindowPosition;

TEST(StartPosition, OneMonitorKeepsTheRuleOfItsEdges) {
    const StartScreens screens{{1280, 800}, {{0, 0, 1280, 800}}, kWindow};
    expectStarts(screens, {
                              {"inside", {600, 400}, {600, 400}},
                              {"x on the width itself", {1280, 0}, {1280, 0}},
                              {"y on the height itself", {0, 800}, {0, 800}},
                              {"x one beyond", {1281, 0}, kReset},
                              {"x one beyond, y negative", {1281, -40}, kReset},
                              {"y one beyond", {0, 801}, kReset},
                              {"negative: no lower bound", {-500, -300}, {-500, -300}},
                          });
}

TEST(StartPosition, AnyConnectedMonitorKeepsThePlace) {
    struct Layout {
        const char* what;
        StartScreens screens;
        std::vector<Case> cases;
    };
    const std::vector<Layout> layouts = {
        {"a second monitor right of the notebook",
         {{1280, 800}, {{0, 0, 1280, 800}, {1280, 0, 1280, 800}}, kWindow},
         {{"on the right one", {1500, 200}, {1500, 200}},
          {"its last column", {2559, 799}, {2559, 799}},
          {"beyond its right edge", {2560, 200}, kReset},
          {"below both", {1500, 800}, kReset}}},
        {"a second monitor below the notebook",
         {{1280, 800}, {{0, 0, 1280, 800}, {0, 800, 1920, 1080}}, kWindow},
         {{"on the lower one", {1500, 1000}, {1500, 1000}},
          {"beyond the lower one", {1500, 1880}, kReset}}},
        {"a second monitor left of the primary one",
         {{1280, 800}, {{0, 0, 1280, 800}, {-1920, -100, 1920, 1080}}, kWindow},
         {{"on the left one", {-1500, 700}, {-1500, 700}},
          {"left of everything: no lower bound", {-5000, 0}, {-5000, 0}}}},
        {"no monitor known", {{1280, 800}, {}, kWindow},
         {{"beyond the primary size", {1500, 200}, kReset}, {"inside it", {600, 400}, {600, 400}}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        expectStarts(layout.screens, layout.cases);
    }
}

TEST(StartPosition, APlaceThatShowsOnlyPartOfTheWindowIsKept) {
    // The right monitor is shorter: a window hanging off its bottom still shows a pixel.
    const StartScreens screens{{1280, 800}, {{0, 0, 1280, 800}, {1280, 0, 1024, 600}}, kWindow};
    expectStarts(screens, {
                              {"one row on the short monitor", {1300, 599}, {1300, 599}},
                              {"under the short monitor", {1300, 700}, kReset},
                              {"one column left of it, below the primary", {1177, 801}, kReset},
                          });
}

}  // namespace
}  // namespace pelmor
