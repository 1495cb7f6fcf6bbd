// TfrmAbout: moves the two options between the main window and the check boxes.
#include "dialog/About.h"

#include "monitor/Main.h"

namespace pelmor {

void TfrmAbout::FormCreate() {
    // Any non-zero flag reads as on; a zero flag leaves its box unchecked.
    if (main_.OnTop != 0) {
        chkOnTopChecked = true;
    }
    if (main_.UseTray != 0) {
        chkTrayChecked = true;
    }
}

void TfrmAbout::btnOKClick() {
    main_.OnTop = chkOnTopChecked ? 1 : 0;
    main_.UseTray = chkTrayChecked ? 1 : 0;
    closeRequested = true;
}

void TfrmAbout::closeBy(AboutExit how) {
    if (storesBoxes(how)) {
        btnOKClick();
    } else {
        closeRequested = true;
    }
}

}  // namespace pelmor
