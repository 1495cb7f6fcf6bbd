// Which outputs show another program's fullscreen window, from scripts of what the compositor
// tells of the windows.
#include "platform/wayland/fullscreen_windows.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace pelmor {
namespace {

// Feeds scripted compositor events to a FullscreenWindows and checks both which events report a
// change and which outputs end up covered. The small functions below build the events, and play
// hands them on in order and collects the indexes of those that reported something. What is told
// of a window stays pending until its done, while closing a window or removing an output takes
// effect at once. Output ids differ from window ids, so that a mix-up of the two shows in the
// results.
constexpr FullscreenWindows::Window kVideo = 1, kEditor = 2;
constexpr FullscreenWindows::Output kLeft = 10, kRight = 20;

// One event of the foreign toplevel protocol, or the removal of an output.
struct Event {
    enum Kind { Enter, Leave, Fullscreen, Minimized, Plain, Done, Closed, OutputGone } kind;
    FullscreenWindows::Window window = 0;
    FullscreenWindows::Output output = 0;
};

Event enter(FullscreenWindows::Window w, FullscreenWindows::Output o) {
    return {Event::Enter, w, o};
}
Event leave(FullscreenWindows::Window w, FullscreenWindows::Output o) {
    return {Event::Leave, w, o};
}
Event fullscreen(FullscreenWindows::Window w) {
    return {Event::Fullscreen, w};
}
Event minimizedFullscreen(FullscreenWindows::Window w) {
    // Stands for a window told both fullscreen and minimized, not merely minimized; play passes
    // true for both flags.
    return {Event::Minimized, w};
}
Event plain(FullscreenWindows::Window w) {
    return {Event::Plain, w};
}
Event done(FullscreenWindows::Window w) {
    return {Event::Done, w};
}
Event closed(FullscreenWindows::Window w) {
    return {Event::Closed, w};
}
Event outputGone(FullscreenWindows::Output o) {
    // The removal concerns no particular window, so the window field is a filler that play does
    // not read.
    return {Event::OutputGone, 0, o};
}

// Plays the script; returns which events reported a change, as the indexes of those events.
std::vector<int> play(FullscreenWindows& windows, const std::vector<Event>& script) {
    std::vector<int> changes;
    for (int i = 0; i < static_cast<int>(script.size()); ++i) {
        const Event& e = script[static_cast<std::size_t>(i)];
        // Stays false for enter, leave and state events, so only done, closed and outputRemoved
        // can put an index in the result.
        bool changed = false;
        switch (e.kind) {
            case Event::Enter:
                windows.outputEntered(e.window, e.output);
                break;
            case Event::Leave:
                windows.outputLeft(e.window, e.output);
                break;
            case Event::Fullscreen:
                windows.stateTold(e.window, true, false);
                break;
            case Event::Minimized:
                windows.stateTold(e.window, true, true);
                break;
            case Event::Plain:
                windows.stateTold(e.window, false, false);
                break;
            case Event::Done:
                changed = windows.done(e.window);
                break;
            case Event::Closed:
                changed = windows.closed(e.window);
                break;
            case Event::OutputGone:
                changed = windows.outputRemoved(e.output);
                break;
        }
        if (changed) {
            changes.push_back(i);
        }
    }
    return changes;
}

// The changes are checked as well as the end state, because a change reported too often or too
// early would leave the same outputs covered at the end.
TEST(FullscreenWindows, EachDoneJudgesTheOutputsAFullscreenWindowIsOn) {
    struct Case {
        const char* name;
        std::vector<Event> script;
        std::vector<FullscreenWindows::Output> covered;  // at the end
        std::vector<int> changes;  // the events that changed what covers an output
    };
    // Indexes count from 0 through each script. With two windows on one output, done(kEditor) at 5
    // reports nothing since kLeft is covered already, nor does closed(kVideo) at 6 since kEditor
    // still covers it; only the done at 8, after kEditor turned plain, uncovers it. With an output
    // removed, the removal at 4 is itself the change and the done at 5 adds none. In the first
    // case the done at 3 is a change because kRight stops being covered.
    const Case cases[] = {
        {"fullscreen from the start, its output entered after the first done: every output "
         "until then",
         {fullscreen(kVideo), done(kVideo), enter(kVideo, kLeft), done(kVideo)},
         {kLeft},
         {1, 3}},
        {"fullscreen and never told of an output, as sway 1.10 tells a window fullscreen "
         "from its map",
         {fullscreen(kVideo), done(kVideo)},
         {kLeft, kRight},
         {1}},
        {"nothing counts before its done", {fullscreen(kVideo), enter(kVideo, kLeft)}, {}, {}},
        {"moved from one output to the other while fullscreen",
         {fullscreen(kVideo), enter(kVideo, kLeft), done(kVideo), leave(kVideo, kLeft),
          enter(kVideo, kRight), done(kVideo)},
         {kRight},
         {2, 5}},
        {"on both outputs at once, then leaves one",
         {fullscreen(kVideo), enter(kVideo, kLeft), enter(kVideo, kRight), done(kVideo),
          leave(kVideo, kRight), done(kVideo)},
         {kLeft},
         {3, 5}},
        {"minimized while fullscreen covers nothing, restored covers again",
         {fullscreen(kVideo), enter(kVideo, kLeft), done(kVideo), minimizedFullscreen(kVideo),
          done(kVideo), fullscreen(kVideo), done(kVideo)},
         {kLeft},
         {2, 4, 6}},
        {"fullscreen when first told but minimized",
         {minimizedFullscreen(kVideo), enter(kVideo, kLeft), done(kVideo)},
         {},
         {}},
        {"closed while fullscreen",
         {fullscreen(kVideo), enter(kVideo, kLeft), done(kVideo), closed(kVideo)},
         {},
         {2, 3}},
        {"one of its outputs removed, then its next done",
         {fullscreen(kVideo), enter(kVideo, kLeft), enter(kVideo, kRight), done(kVideo),
          outputGone(kLeft), done(kVideo)},
         {kRight},
         {3, 4}},
        {"leaves fullscreen",
         {fullscreen(kVideo), enter(kVideo, kLeft), done(kVideo), plain(kVideo), done(kVideo)},
         {},
         {2, 4}},
        {"two fullscreen windows on one output: covered until both are gone",
         {fullscreen(kVideo), enter(kVideo, kLeft), done(kVideo), fullscreen(kEditor),
          enter(kEditor, kLeft), done(kEditor), closed(kVideo), plain(kEditor), done(kEditor)},
         {},
         {2, 8}},
        {"a plain window coming and going changes nothing",
         {enter(kEditor, kLeft), plain(kEditor), done(kEditor), closed(kEditor)},
         {},
         {}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so no window or pending state carries over from the script
        // before.
        FullscreenWindows windows;
        EXPECT_EQ(play(windows, c.script), c.changes) << c.name;
        // Both outputs are asked about in every case, so one covered wrongly fails as surely as
        // one missed. A fullscreen window without any output has to cover both, though the object
        // was never told that they exist.
        for (const FullscreenWindows::Output output : {kLeft, kRight}) {
            const bool covered =
                std::find(c.covered.begin(), c.covered.end(), output) != c.covered.end();
            EXPECT_EQ(windows.fullscreenOn(output), covered) << c.name << ", output " << output;
        }
    }
}

TEST(FullscreenWindows, ClearedWhenTheCompositorTellsOfNoWindowAnyMore) {
    FullscreenWindows windows;
    // The done is needed: without it kLeft would not be covered yet and the first clear would have
    // no change to report.
    play(windows, {fullscreen(kVideo), enter(kVideo, kLeft), done(kVideo)});
    EXPECT_TRUE(windows.clear());
    EXPECT_FALSE(windows.fullscreenOn(kLeft));
    // A second clear finds nothing covered, so it reports no change; the result tells whether
    // coverage changed, not whether the call was made.
    EXPECT_FALSE(windows.clear());
}

}  // namespace
}  // namespace pelmor
