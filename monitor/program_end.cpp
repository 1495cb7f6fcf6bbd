// The close-once rule and the session-end sequence.
#include "monitor/program_end.h"

namespace pelmor {

EndStep ProgramEnd::closeRequested() {
    return end(true);
}

EndStep ProgramEnd::sessionEndQueried() {
    if (ended_) {
        return EndStep::Nothing;
    }
    // The session may end without another word to the program: the file is written now.
    savedForSessionEnd_ = true;
    return EndStep::Save;
}

void ProgramEnd::sessionEndCancelled() {
    savedForSessionEnd_ = false;
}

EndStep ProgramEnd::sessionEnds() {
    return end(!savedForSessionEnd_);
}

EndStep ProgramEnd::end(bool save) {
    if (ended_) {
        return EndStep::Nothing;
    }
    ended_ = true;
    return save ? EndStep::SaveAndEnd : EndStep::End;
}

}  // namespace pelmor
