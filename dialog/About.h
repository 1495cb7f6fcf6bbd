// TfrmAbout: the about box that also edits the two options of the main window.
#pragma once

#include <cstdint>

#include "res/texts.h"

namespace pelmor {

class TfrmMain;

class TfrmAbout {
public:
    explicit TfrmAbout(TfrmMain& main) : main_(main) {}

    // Copies the flags of the main window into the check boxes.
    void FormCreate();
    // Copies the check boxes back into the flags (as 0 or 1) and closes the dialog.
    void btnOKClick();

    bool chkOnTopChecked = false;
    bool chkTrayChecked = false;
    bool closeRequested = false;

private:
    TfrmMain& main_;
};

}  // namespace pelmor
