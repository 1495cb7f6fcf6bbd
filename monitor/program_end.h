// How a run of the program ends, the same for every front end: any request to close saves
// once; the end of the desktop session saves when the session asks whether it may end, and
// ends the program only when the session really ends.
#pragma once

namespace pelmor {

// What the front end does next.
enum class EndStep {
    Nothing,     // ended already, or nothing to do
    Save,        // write the settings file (FormCloseQuery) and run on
    End,         // end the main window and the event loop without saving again
    SaveAndEnd,  // write the settings file, then end
};

constexpr bool saves(EndStep step) {
    return step == EndStep::Save || step == EndStep::SaveAndEnd;
}
constexpr bool ends(EndStep step) {
    return step == EndStep::End || step == EndStep::SaveAndEnd;
}

class ProgramEnd {
public:
    // A request to close the main window: the menu, a signal, a task manager, the window
    // manager. The first saves and ends; later ones find the program ending and do nothing.
    EndStep closeRequested();
    // The session asks whether it may end: the program saves, agrees and runs on, since the
    // end may still be cancelled.
    EndStep sessionEndQueried();
    // The end of the session was cancelled: the program runs on, and a later end saves again.
    void sessionEndCancelled();
    // The session really ends: the program ends, saving only if the session did not ask first.
    EndStep sessionEnds();

    bool ended() const { return ended_; }

private:
    EndStep end(bool save);

    bool ended_ = false;
    bool savedForSessionEnd_ = false;
};

}  // namespace pelmor
