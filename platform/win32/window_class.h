// Window classes whose messages go to a C++ object: the object given as the creation
// parameter receives every message of its window from WM_NCCREATE on.
#pragma once

#include <windows.h>

namespace pelmor::win32 {

// Registers the class once per process; throws std::runtime_error when that fails.
void registerWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, UINT style,
                         HICON icon);

// The window procedure for windows created with an `Owner*` as their creation parameter: it
// records the window in the owner's `window_` and hands each message to its `handleMessage`.
// The last message, WM_NCDESTROY, still reaches the owner with `window_` set, so its default
// processing gets the real window; only then do owner and window part.
template <class Owner>
LRESULT CALLBACK forwardMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* owner =
            static_cast<Owner*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        owner->window_ = window;
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!owner) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const LRESULT result = owner->handleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        owner->window_ = nullptr;
    }
    return result;
}

}  // namespace pelmor::win32
