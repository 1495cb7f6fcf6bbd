// The about dialog's layout at the design resolution: client size, controls, tab order.
#pragma once

#include <array>
#include <cstddef>

#include "monitor/form_layout.h"
#include "monitor/window_ops.h"

namespace pelmor {

inline constexpr int kAboutClientWidth = 246;
inline constexpr int kAboutClientHeight = 89;
inline constexpr int kAboutFontHeight = 12;  // pixels, the form's font and every control's

// Labels give only their top-left corner: their size follows the text.
inline constexpr FormRect kLabel1Rect{12, 9, 109, 12};   // the product line
inline constexpr FormRect kLabel2Rect{12, 25, 126, 12};  // the credit line
inline constexpr FormRect kImage1Rect{189, 45, 32, 32};  // the dialog's picture
inline constexpr FormRect kChkOnTopRect{18, 46, 161, 17};
inline constexpr FormRect kBtnOKRect{169, 8, 67, 25};
inline constexpr FormRect kChkTrayRect{18, 64, 145, 17};

// The controls that take the focus, in tab order; the first has it when the dialog opens.
enum class AboutControl { btnOK, chkOnTop, chkTray };
inline constexpr std::array<AboutControl, 3> kAboutTabOrder{
    AboutControl::btnOK, AboutControl::chkOnTop, AboutControl::chkTray};

// Where a control that takes the focus sits.
constexpr const FormRect& aboutControlRect(AboutControl control) {
    constexpr std::array<const FormRect*, 3> rects{&kBtnOKRect, &kChkOnTopRect, &kChkTrayRect};
    return *rects[static_cast<std::size_t>(control)];
}

// Where the dialog's frame goes when it is shown: centred on a desktop of `desktopWidth` by
// `desktopHeight` by its outer size, frame included, each coordinate raised to 0 where the
// dialog is larger than the desktop.
constexpr WindowPosition aboutDialogPosition(int desktopWidth, int desktopHeight, int outerWidth,
                                             int outerHeight) {
    const int left = (desktopWidth - outerWidth) / 2;
    const int top = (desktopHeight - outerHeight) / 2;
    return {left < 0 ? 0 : left, top < 0 ? 0 : top};
}

}  // namespace pelmor
