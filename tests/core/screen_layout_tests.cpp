// Where the window starts: a stored position that a connected monitor shows is kept; one that
// none shows goes to 100,5 (or that place on the primary monitor), and is held.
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
        const StartPlace start = startPlace(c.stored, screens);
        EXPECT_EQ(start.at.left, c.expected.left);
        EXPECT_EQ(start.at.top, c.expected.top);
        // Whatever place the start does not take is held, unchanged.
        const bool moved = start.at.left != c.stored.left || start.at.top != c.stored.top;
        ASSERT_EQ(start.held.has_value(), moved);
        if (moved) {
            EXPECT_EQ(start.held->left, c.stored.left);
            EXPECT_EQ(start.held->top, c.stored.top);
        }
    }
}

constexpr WindowPosition kReset = kDefaultWindowPosition;

TEST(StartPlace, ANotebookAloneShowsOnlyWhatIsOnItsScreen) {
    const StartScreens screens{{1280, 800}, {{0, 0, 1280, 800}}, kWindow};
    expectStarts(screens, {
                              {"inside", {600, 400}, {600, 400}},
                              {"its last column", {1279, 0}, {1279, 0}},
                              {"x on the width itself", {1280, 0}, kReset},
                              {"y on the height itself", {0, 800}, kReset},
                              {"x one beyond, y negative", {1281, -40}, kReset},
                              {"left of an unplugged left monitor", {-1500, 200}, kReset},
                              {"above it", {300, -32}, kReset},
                              {"partly off the left and top edges", {-103, -31}, {-103, -31}},
                          });
}

TEST(StartPlace, AnyConnectedMonitorKeepsThePlace) {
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
          {"left of everything", {-5000, 0}, kReset}}},
        // The primary monitor's bounds alone were the rule, measured from 0,0: here they miss
        // the left monitor's bottom and keep a place that no monitor shows.
        {"a primary monitor at 1280,0 right of a lower one",
         {{1920, 1080}, {{1280, 0, 1920, 1080}, {0, 0, 1280, 800}}, kWindow},
         {{"on the primary one", {2000, 900}, {2000, 900}},
          {"below the left one", {100, 900}, kReset}}},
        {"a primary monitor at 1280,0 and nothing at 0,0",
         {{1920, 1080}, {{1280, 0, 1920, 1080}}, kWindow},
         {{"left of it", {100, 900}, {1380, 5}}, {"on it", {1300, 900}, {1300, 900}}}},
        {"no monitor listed: the primary size alone",
         {{1280, 800}, {}, kWindow},
         {{"beyond the primary size", {1500, 200}, kReset},
          {"x on the width itself", {1280, 0}, {1280, 0}},
          {"negative: perhaps on a monitor there", {-500, -300}, {-500, -300}},
          {"inside it", {600, 400}, {600, 400}}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        expectStarts(layout.screens, layout.cases);
    }
}

TEST(StartPlace, APlaceThatShowsOnlyPartOfTheWindowIsKept) {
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
