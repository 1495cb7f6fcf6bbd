// The drag by the strip: what ends it, what it keeps from the window, where the window goes.
#include "platform/wayland/window_drag.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pelmor {
namespace {

constexpr std::array<OutputArea, 1> kOutput{OutputArea{0, 0, 1280, 720}};
using Step = WindowDrag::Step;

// One thing the pointer does during a drag started by a left press at 303, 210 on a window at
// 300, 200.
struct Event {
    enum Kind { Move, LeftDown, LeftUp, RightDown, RightUp, Lost } kind;
    Step step = Step::Deliver;  // for buttons, where the event goes
};

struct Case {
    const char* name;
    std::vector<Event> events;
    bool activeAfter;
};

TEST(WindowDrag, OnlyTheLeftButtonsReleaseEndsItWhateverHappensMeanwhile) {
    const Case cases[] = {
        {"left let go", {{Event::Move}, {Event::LeftUp, Step::End}}, false},
        {"right clicked in the middle: swallowed, no menu",
         {{Event::Move}, {Event::RightDown, Step::Swallow}, {Event::RightUp, Step::Swallow},
          {Event::Move}},
         true},
        {"right click, then left let go",
         {{Event::RightDown, Step::Swallow}, {Event::RightUp, Step::Swallow},
          {Event::LeftUp, Step::End}},
         false},
        {"left pressed again: its release was out of sight",
         {{Event::Move}, {Event::LeftDown, Step::EndThenDeliver}}, false},
        {"pointer lost, then let go", {{Event::Lost}, {Event::LeftUp, Step::End}}, false},
        {"pointer lost, then the right button pressed over the window",
         {{Event::Lost}, {Event::RightDown, Step::EndThenDeliver}}, false},
        {"pointer lost, then a stray right release",
         {{Event::Lost}, {Event::RightUp, Step::End}}, false},
    };
    for (const Case& c : cases) {
        WindowDrag drag;
        drag.start({300, 200}, {303, 210});
        for (const Event& e : c.events) {
            switch (e.kind) {
                case Event::Move:
                    drag.movedBy(5, 5, kOutput);
                    break;
                case Event::Lost:
                    drag.pointerLost();
                    break;
                default:
                    const bool left = e.kind == Event::LeftDown || e.kind == Event::LeftUp;
                    const bool pressed = e.kind == Event::LeftDown || e.kind == Event::RightDown;
                    EXPECT_EQ(drag.button(left, pressed), e.step) << c.name;
            }
        }
        EXPECT_EQ(drag.active(), c.activeAfter) << c.name;
    }
}

TEST(WindowDrag, TheWindowFollowsOnlyWhileTheDragLastsAndTheWindowSeesThePointer) {
    WindowDrag drag;
    EXPECT_FALSE(drag.movedBy(10, 10, kOutput).has_value());
    EXPECT_EQ(drag.button(true, false), Step::Deliver);  // no drag: a release is the window's

    drag.start({300, 200}, {303, 210});
    const auto moved = drag.movedBy(100, 50, kOutput);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->left, 400);
    EXPECT_EQ(moved->top, 250);
    EXPECT_EQ(drag.pointer()->x, 403);

    // Gone to another program's surface: no more following, also when its motion shows again.
    drag.pointerLost();
    EXPECT_FALSE(drag.movedBy(100, 0, kOutput).has_value());
    EXPECT_EQ(drag.button(true, false), Step::End);
    EXPECT_FALSE(drag.movedBy(100, 0, kOutput).has_value());

    // A new drag follows again, and ends where the left button let go.
    drag.start({400, 250}, {403, 260});
    EXPECT_EQ(drag.movedBy(-3, 0, kOutput)->left, 397);
    EXPECT_EQ(drag.button(true, false), Step::End);
    EXPECT_FALSE(drag.pointer().has_value());
}

}  // namespace
}  // namespace pelmor
