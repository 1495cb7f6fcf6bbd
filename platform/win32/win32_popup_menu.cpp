// CreatePopupMenu and TrackPopupMenu, with the captions from the core's texts.
#include "platform/win32/win32_popup_menu.h"

#include <stdexcept>

#include "platform/win32/wide_text.h"
#include "res/texts.h"

namespace pelmor::win32 {

namespace {

constexpr UINT_PTR kAboutId = 1;
constexpr UINT_PTR kExitId = 2;

}  // namespace

Win32PopupMenu::Win32PopupMenu() : menu_(CreatePopupMenu()) {
    if (!menu_) {
        throw std::runtime_error("cannot create the popup menu");
    }
    AppendMenuW(menu_, MF_STRING, kAboutId, toWide(kMenuAboutCaption).c_str());
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);  // N1
    AppendMenuW(menu_, MF_STRING, kExitId, toWide(kMenuExitCaption).c_str());
}

Win32PopupMenu::~Win32PopupMenu() {
    DestroyMenu(menu_);
}

Win32PopupMenu::Command Win32PopupMenu::track(HWND owner, POINT at) const {
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu_, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x,
        at.y, 0, owner, nullptr));
    // Without a message after it, a menu opened from the notification area may not close
    // when the user clicks elsewhere the next time.
    PostMessageW(owner, WM_NULL, 0, 0);
    switch (chosen) {
        case kAboutId:
            return Command::About;
        case kExitId:
            return Command::Exit;
        default:
            return Command::None;
    }
}

}  // namespace pelmor::win32
