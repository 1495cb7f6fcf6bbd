// TfrmAbout: the about box that also edits the two options of the main window.
#pragma once

#include <cstdint>

namespace pelmor {

class TfrmMain;

inline constexpr const char* kAboutCaption = "Pelmorについて";
inline constexpr const char* kProductLine = "Pelmor V1.01";
inline constexpr const char* kOnTopCaption = "常に画面手前に表示する";
inline constexpr const char* kTrayCaption = "ﾄﾚｲにｱｲｺﾝを表示する";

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
