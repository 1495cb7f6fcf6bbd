// TfrmAbout: the about box that also edits the two options of the main window.
#pragma once

#include <cstdint>

#include "res/texts.h"

namespace pelmor {

class TfrmMain;

// The ways the user closes the dialog.
enum class AboutExit {
    OkButton,   // a click on OK, or Space while it has the focus
    EnterKey,   // whatever has the focus: OK is the default button
    EscapeKey,  // OK is also the cancel button
    CloseBox,   // the caption's close button, Alt+F4, Close on the system menu
};

// Whether closing the dialog that way stores both boxes: every way but the close box does.
constexpr bool storesBoxes(AboutExit exit) {
    return exit != AboutExit::CloseBox;
}

class TfrmAbout {
public:
    explicit TfrmAbout(TfrmMain& main) : main_(main) {}

    // Copies the flags of the main window into the check boxes.
    void FormCreate();
    // Copies the check boxes back into the flags (as 0 or 1) and closes the dialog.
    void btnOKClick();
    // The user closes the dialog `how`: through btnOKClick, or without storing anything. The
    // front end copies the boxes' states in first and ends the dialog once closeRequested.
    void closeBy(AboutExit how);

    bool chkOnTopChecked = false;
    bool chkTrayChecked = false;
    bool closeRequested = false;

private:
    TfrmMain& main_;
};

}  // namespace pelmor
