// How a run ends: one close saves once; the end of the session saves at its query and ends
// only when the session really ends.
#include "monitor/program_end.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pelmor {
namespace {

using Event = std::function<EndStep(ProgramEnd&)>;

// The events are callables on a ProgramEnd passed by reference, so a row of the table can list
// them in order and every event of a row acts on the same state.
const Event close = [](ProgramEnd& end) { return end.closeRequested(); };
const Event query = [](ProgramEnd& end) { return end.sessionEndQueried(); };
const Event ending = [](ProgramEnd& end) { return end.sessionEnds(); };
// Cancelling returns no step of its own. Nothing fills its slot, so events and steps stay the same
// length and every cancel in a row needs a Nothing among its expected steps.
const Event cancel = [](ProgramEnd& end) {
    end.sessionEndCancelled();
    return EndStep::Nothing;
};

TEST(ProgramEndTest, EachSequenceSavesAndEndsAsOftenAsItShould) {
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::vector<EndStep> steps;
    };
    const Case cases[] = {
        {"a close saves and ends", {close}, {EndStep::SaveAndEnd}},
        {"later closes do nothing",
         {close, close, close},
         {EndStep::SaveAndEnd, EndStep::Nothing, EndStep::Nothing}},
        {"the session's query saves, its end ends without saving again",
         {query, ending},
         {EndStep::Save, EndStep::End}},
        {"a cancelled end runs on; the next query saves again",
         {query, cancel, query, ending},
         {EndStep::Save, EndStep::Nothing, EndStep::Save, EndStep::End}},
        {"an end nobody asked about saves",
         {query, cancel, ending},
         {EndStep::Save, EndStep::Nothing, EndStep::SaveAndEnd}},
        {"a close after a query saves the newer state",
         {query, close},
         {EndStep::Save, EndStep::SaveAndEnd}},
        {"after a close the session finds nothing to do",
         {close, query, ending},
         {EndStep::SaveAndEnd, EndStep::Nothing, EndStep::Nothing}},
        {"after the session's end a close does nothing",
         {query, ending, close},
         {EndStep::Save, EndStep::End, EndStep::Nothing}},
    };
    for (const Case& c : cases) {
        // A fresh object for each row: the end is remembered, as the row with three closes shows,
        // so a shared one would answer Nothing from the second row on.
        ProgramEnd end;
        std::vector<EndStep> steps;
        for (const Event& event : c.events) {
            steps.push_back(event(end));
        }
        EXPECT_EQ(steps, c.steps) << c.what;
        // Every row must finish with the program ended. A sequence that leaves it running does not
        // fit here and has a test of its own below.
        EXPECT_TRUE(end.ended()) << c.what;
    }
}

TEST(ProgramEndTest, StepsSayWhetherToSaveAndWhetherToEnd) {
    // The four steps cover each pairing of saving and ending, so a caller can act on the two
    // answers without a switch over EndStep.
    EXPECT_FALSE(saves(EndStep::Nothing) || ends(EndStep::Nothing));
    EXPECT_TRUE(saves(EndStep::Save) && !ends(EndStep::Save));
    EXPECT_TRUE(!saves(EndStep::End) && ends(EndStep::End));
    EXPECT_TRUE(saves(EndStep::SaveAndEnd) && ends(EndStep::SaveAndEnd));
}

TEST(ProgramEndTest, AQueryAloneLeavesTheProgramRunning) {
    ProgramEnd end;
    end.sessionEndQueried();
    EXPECT_FALSE(end.ended());
}

}  // namespace
}  // namespace pelmor
