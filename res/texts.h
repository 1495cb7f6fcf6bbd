// Every text the user sees, in UTF-8, shared by the Linux and the Windows front ends.
#pragma once

#include <string_view>

#include "pelmor_version.h"

namespace pelmor {

// The application's title: the main window's caption and the exception box's caption.
inline constexpr const char* kApplicationTitle = "Pelmor";

// The popup menu of the window and the tray icon, in order (a separator between the two).
inline constexpr const char* kMenuAboutCaption = "Pelmorについて(&A)...";
inline constexpr const char* kMenuExitCaption = "閉じる(&X)";

// The about-and-settings dialog.
inline constexpr const char* kAboutCaption = "Pelmorについて";
inline constexpr const char* kProductLine = "Pelmor V" PELMOR_VERSION;
// Short enough to end left of the OK button, which it shares rows with.
inline constexpr const char* kCreditLine = "by the Pelmor authors";
inline constexpr const char* kOnTopCaption = "常に画面手前に表示する";
inline constexpr const char* kTrayCaption = "ﾄﾚｲにｱｲｺﾝを表示する";
inline constexpr const char* kOkCaption = "OK";

// The dialog's font: the form's own face first, then faces that look alike.
inline constexpr const char* kDialogFontFace = "ＭＳ Ｐゴシック";

// Not a text on screen, but one both platforms must spell alike: the name that marks a
// running copy for other processes.
inline constexpr std::string_view kInstanceMarkerName = "tovaski-pelmor";

}  // namespace pelmor
