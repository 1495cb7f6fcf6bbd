// Where the window starts: a stored position that a connected monitor shows is kept; one that
// none shows goes to 100,5 (or that place on the primary monitor), and is held. Then the
// user's place through window managers' shifts, monitors that go and come, and the user's moves.
#include "monitor/screen_layout.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

namespace pelmor {
namespace {

// The size matters as much as the position: a window at left -103 still shows its last column,
// since -103 + 104 = 1, and one at top -31 its last row, since -31 + 32 = 1.
constexpr WindowSize kWindow{104, 32};

struct Case {
    const char* what;
    WindowPosition stored;
    WindowPosition expected;
};

// Runs each stored position through startPlace and checks both halves of the answer: where the
// window starts, and whether the stored place is held for later. The held place is derived here,
// so a row names just the stored and the expected position.
void expectStarts(const StartScreens& screens, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.stored.left) + "," +
                     std::to_string(c.stored.top));
        const StartPlace start = startPlace(c.stored, screens);
        EXPECT_EQ(start.at.left, c.expected.left);
        EXPECT_EQ(start.at.top, c.expected.top);
        // Whatever place the start does not take is held, unchanged.
        const bool moved = start.at.left != c.stored.left || start.at.top != c.stored.top;
        // This has to be an ASSERT, because held is dereferenced below. In a helper it returns
        // from the helper alone: the remaining cases of this list are skipped and the calling test
        // goes on.
        ASSERT_EQ(start.held.has_value(), moved);
        if (moved) {
            EXPECT_EQ(start.held->left, c.stored.left);
            EXPECT_EQ(start.held->top, c.stored.top);
        }
    }
}

constexpr WindowPosition kReset = kDefaultWindowPosition;

TEST(StartPlace, ANotebookAloneShowsOnlyWhatIsOnItsScreen) {
    // The screen covers 0 to 1279 and 0 to 799, so 1280 and 800 are already outside. When either
    // coordinate puts the window off the screen, both are reset: 0,800 becomes 100,5, not 0,5.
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
    // Edges follow from origin plus size: the right-hand monitor ends at 1280 + 1280 = 2560, the
    // lower one at 800 + 1080 = 1880. With the primary monitor away from 0,0 the fallback is
    // measured from its corner: 1280 + 100 = 1380, and 5. An empty list switches to a laxer rule,
    // where 1280 itself and negative places are kept.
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
    // In the last row the window spans columns 1177 to 1280, so it reaches one column under the
    // short monitor, but its top row 801 lies below both screens and nothing shows.
    expectStarts(screens, {
                              {"one row on the short monitor", {1300, 599}, {1300, 599}},
                              {"under the short monitor", {1300, 700}, kReset},
                              {"one column left of it, below the primary", {1177, 801}, kReset},
                          });
}

// What happens to the window, one step at a time.
struct Step {
    enum Kind {
        Tick,          // TimerBase looks where the window is
        SystemMoves,   // the window manager or the system moves it, unasked by the user
        Drag,          // the user drags it by the strip
        ScreensBecome  // monitors come or go
    } kind;
    // Read for SystemMoves and Drag; the other kinds leave it at its default.
    WindowPosition to{};
    // Read for ScreensBecome, as the full new list and not as a change to the old one.
    std::vector<ScreenRect> screens{};
};

struct PlaceRow {
    const char* what;
    WindowPosition stored;
    std::vector<ScreenRect> startScreens;
    std::vector<Step> steps;
    // Where the window stands after the last step; the next field is what a close then saves. The
    // two differ when a window manager has shifted the window without the user: it stays shifted,
    // yet the user's own place is stored.
    WindowPosition endsAt;
    WindowPosition saved;
};

constexpr ScreenRect kNotebook{0, 0, 1280, 800};
constexpr ScreenRect kExternal{1280, 0, 1280, 800};
const std::vector<ScreenRect> kDocked{kNotebook, kExternal};
const std::vector<ScreenRect> kUndocked{kNotebook};

Step tick() {
    return {Step::Tick};
}
Step systemMoves(WindowPosition to) {
    return {Step::SystemMoves, to};
}
Step drag(WindowPosition to) {
    return {Step::Drag, to};
}
Step screensBecome(std::vector<ScreenRect> screens) {
    return {Step::ScreensBecome, {}, screens};
}

// Plays the parts of the system and of the timer: `window` stands for the real position, and
// `place` hears of it through its calls alone. A row thus fixes what WindowPlace could know at
// each moment.
void run(const PlaceRow& row) {
    SCOPED_TRACE(row.what);
    const StartPlace start = startPlace(row.stored, {{1280, 800}, row.startScreens, kWindow});
    WindowPlace place(start);
    WindowPosition window = start.at;
    for (const Step& step : row.steps) {
        switch (step.kind) {
            case Step::Tick:
                place.tick(window);
                break;
            case Step::SystemMoves:
                // Nothing tells `place` about this move; it finds the new position at the next
                // tick, screen change or close.
                window = step.to;
                break;
            case Step::Drag:
                // The start of the drag is announced with the position before the move, so the
                // order of these two lines matters. A press that moves nothing leaves the window
                // at the position announced here.
                place.dragStarted(window);
                window = step.to;
                break;
            case Step::ScreensBecome:
                // An empty result means the window stays where it is; a value is where it must go.
                if (const auto to = place.afterScreensChanged(window, step.screens, kWindow)) {
                    window = *to;
                }
                break;
        }
    }
    EXPECT_EQ(window.left, row.endsAt.left);
    EXPECT_EQ(window.top, row.endsAt.top);
    const WindowPosition saved = place.toSave(window);  // the close
    EXPECT_EQ(saved.left, row.saved.left);
    EXPECT_EQ(saved.top, row.saved.top);
}

TEST(WindowPlace, OnlyTheUsersMovesChangeThePlaceThatIsSaved) {
    const WindowPosition onExternal{1500, 200};
    const WindowPosition belowPanel{100, 30};  // where a window manager keeps 100,5 off a panel
    // Ticks decide whose move it was. One tick and then a system move counts as the window
    // manager's: onExternal is still saved. After two ticks the window has settled, and a move
    // seen by the next tick is the user's, so 500,500 is saved. A move followed at once by a
    // screen change, with no tick between, is the system's again, even after two ticks.
    const PlaceRow rows[] = {
        {"a window manager's shift at the fallback, then the monitor comes",
         onExternal,
         kUndocked,
         {systemMoves(belowPanel), tick(), tick(), tick(), screensBecome(kDocked)},
         onExternal,
         onExternal},
        {"a window manager's shift at the fallback, and the monitor never comes",
         onExternal,
         kUndocked,
         {tick(), systemMoves(belowPanel), tick(), tick(), tick(), tick()},
         belowPanel,
         onExternal},
        {"a window manager's shift of a place the screen shows",
         kDefaultWindowPosition,
         kUndocked,
         {systemMoves(belowPanel), tick(), tick(), tick()},
         belowPanel,
         kDefaultWindowPosition},
        {"undocked and docked again",
         onExternal,
         kDocked,
         {tick(), tick(), tick(), screensBecome(kUndocked), systemMoves(belowPanel), tick(), tick(),
          tick(), screensBecome(kDocked)},
         onExternal,
         onExternal},
        {"undocked, the system moving the window onto the notebook itself",
         onExternal,
         kDocked,
         {tick(), tick(), systemMoves({1100, 200}), screensBecome(kUndocked), tick(), tick(),
          tick(), screensBecome(kDocked)},
         onExternal,
         onExternal},
        {"the user's move while undocked stays when docked again",
         onExternal,
         kDocked,
         {tick(), tick(), screensBecome(kUndocked), tick(), drag({400, 300}), tick(),
          screensBecome(kDocked)},
         {400, 300},
         {400, 300}},
        {"a drag just before the monitor comes back is the user's",
         onExternal,
         kUndocked,
         {drag({400, 300}), screensBecome(kDocked), tick(), tick()},
         {400, 300},
         {400, 300}},
        {"the user moves it through the window manager once it has settled",
         onExternal,
         kUndocked,
         {tick(), tick(), systemMoves({500, 500}), tick(), screensBecome(kDocked)},
         {500, 500},
         {500, 500}},
        {"a press on the strip that moves nothing keeps the held place",
         onExternal,
         kUndocked,
         {tick(), drag(kDefaultWindowPosition), tick(), tick(), screensBecome(kDocked)},
         onExternal,
         onExternal},
        {"a place no screen shows any more, not held before: the fallback, and back",
         {600, 300},
         kDocked,
         {tick(), tick(), drag({2000, 600}), tick(), screensBecome(kUndocked), tick(), tick(),
          screensBecome(kDocked)},
         {2000, 600},
         {2000, 600}},
    };
    for (const PlaceRow& row : rows) {
        run(row);
    }
}

}  // namespace
}  // namespace pelmor
