// Shell_NotifyIconW add, modify and delete; the icon's mouse messages become the core's click,
// restore and menu handlers.
#include "platform/win32/win32_tray_icon.h"

#include <shellapi.h>

#include <stdexcept>

#include "monitor/Main.h"
#include "platform/win32/dpi_functions.h"
#include "platform/win32/handler_guard.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_class.h"
#include "res/texts.h"

namespace pelmor::win32 {

namespace {

constexpr wchar_t kClassName[] = L"PelmorTrayIcon";
constexpr UINT kCallbackMessage = WM_APP + 1;
constexpr UINT kIconId = 1;
constexpr UINT_PTR kRetryTimerId = 1;
constexpr UINT kRetryInterval = 2000;  // ms between attempts while the shell is not ready

}  // namespace

Win32TrayIcon::Win32TrayIcon(HINSTANCE instance, HWND mainWindow, MenuOpener openMenu,
                             CloseRequest requestClose)
    : mainWindow_(mainWindow),
      openMenu_(std::move(openMenu)),
      requestClose_(std::move(requestClose)) {
    registerWindowClass(instance, kClassName, forwardMessages<Win32TrayIcon>, 0, nullptr);
    // A hidden top-level window rather than a message-only one: only top-level windows hear
    // that the taskbar was created again.
    window_ = CreateWindowExW(0, kClassName, toWide(kApplicationTitle).c_str(), WS_POPUP, 0, 0, 0,
                              0, nullptr, nullptr, instance, this);
    if (!window_) {
        throw std::runtime_error("cannot create the tray icon's window: " +
                                 systemErrorText(GetLastError()));
    }
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    loadImages(windowDpi(window_));
}

Win32TrayIcon::~Win32TrayIcon() {
    if (shown_) {
        remove();
    }
    DestroyWindow(window_);
}

LRESULT Win32TrayIcon::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCallbackMessage) {
        mouseMessage(static_cast<UINT>(lParam));
        return 0;
    }
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        // A new shell knows no icons: add this one again, at the size it now asks for.
        shown_ = false;
        runGuarded([&] { loadImages(windowDpi(window_)); });
        if (wanted_) {
            add();
        }
        return 0;
    }
    switch (message) {
        case WM_TIMER:
            if (wParam == kRetryTimerId) {
                if (!wanted_ || shown_ || add()) {
                    KillTimer(window_, kRetryTimerId);
                }
            }
            return 0;
        case WM_CLOSE:
            // What a task manager sends every window of a program it asks to end.
            if (requestClose_) {
                requestClose_();
            }
            return 0;
        case WM_DPICHANGED:
            // The icon's window sits on the primary monitor, with the notification area.
            runGuarded([&] { imagesForDpi(HIWORD(wParam)); });
            return 0;
        case WM_SETTINGCHANGE:
        case WM_DISPLAYCHANGE:
            runGuarded([&] { imagesForDpi(windowDpi(window_)); });
            break;
        case WM_ENDSESSION:
            if (wParam && shown_) {
                remove();
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void Win32TrayIcon::mouseMessage(UINT message) {
    switch (message) {
        case WM_LBUTTONUP:
            if (frm_) {
                runGuarded([&] { frm_->TrayIconClick(); });
            }
            break;
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            runGuarded([&] { restoreStep(); });
            break;
        case WM_RBUTTONUP:
            openMenu();
            break;
        default:
            break;
    }
}

void Win32TrayIcon::restoreStep() {
    if (frm_) {
        frm_->TrayIconRestoreStep();
    }
}

void Win32TrayIcon::openMenu() {
    // The program's form, when one is shown, goes to the front first; the menu then closes
    // when the user clicks elsewhere.
    HWND owner = IsWindowVisible(mainWindow_) ? mainWindow_ : window_;
    SetForegroundWindow(owner);
    POINT at{};
    GetCursorPos(&at);
    if (openMenu_) {
        openMenu_(owner, at);
    }
}

void Win32TrayIcon::setHint(std::string_view text) {
    if (!tooltip_.set(text)) {
        return;
    }
    hint_ = toWide(tooltip_.text());
    if (shown_) {
        modify(NIF_TIP);
    }
}

void Win32TrayIcon::setIconIndex(int index) {
    if (index < 0 || index >= static_cast<int>(images_.size())) {
        return;
    }
    index_ = index;
    if (shown_) {
        modify(NIF_ICON);
    }
}

void Win32TrayIcon::setVisible(bool visible) {
    if (visible == wanted_) {
        return;
    }
    wanted_ = visible;
    if (visible) {
        if (!add() && reporting_) {
            throw std::runtime_error("Cannot Create System Shell Notification Icon");
        }
    } else {
        KillTimer(window_, kRetryTimerId);
        if (shown_ && !remove()) {
            throw std::runtime_error("Cannot Remove System Shell Notification Icon");
        }
    }
}

// Added, and the shell that took it still there: a shell that ended takes its icons with it,
// and says nothing until a new one starts.
bool Win32TrayIcon::isShown() const {
    return shown_ && FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
}

bool Win32TrayIcon::add() {
    NOTIFYICONDATAW icon = data(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    // A shell that still holds the icon refuses to add it again but takes a change to it.
    shown_ =
        Shell_NotifyIconW(NIM_ADD, &icon) != FALSE || Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
    if (!shown_) {
        SetTimer(window_, kRetryTimerId, kRetryInterval, nullptr);
    }
    return shown_;
}

bool Win32TrayIcon::remove() {
    NOTIFYICONDATAW icon = data(0);
    const bool removed = Shell_NotifyIconW(NIM_DELETE, &icon) != FALSE;
    shown_ = false;
    return removed;
}

void Win32TrayIcon::modify(UINT flags) {
    NOTIFYICONDATAW icon = data(flags);
    Shell_NotifyIconW(NIM_MODIFY, &icon);
}

NOTIFYICONDATAW Win32TrayIcon::data(UINT flags) const {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = window_;
    icon.uID = kIconId;
    icon.uFlags = flags;
    icon.uCallbackMessage = kCallbackMessage;
    icon.hIcon = images_[static_cast<std::size_t>(index_)].get();
    hint_.copy(icon.szTip, TrayTooltip::kMaxLength);
    return icon;
}

bool Win32TrayIcon::loadImages(UINT dpi) {
    // The size the notification area asks for at that DPI (16, 20, 24 or 32 pixels).
    const int asked = systemMetricForDpi(SM_CXSMICON, dpi);
    const int size = asked > 0 ? asked : 16;
    if (size == imageSize_) {
        return false;
    }
    for (std::size_t i = 0; i < images_.size(); ++i) {
        images_[i] = createStatusIcon(static_cast<int>(i), size);
    }
    imageSize_ = size;
    return true;
}

void Win32TrayIcon::imagesForDpi(UINT dpi) {
    if (loadImages(dpi) && shown_) {
        modify(NIF_ICON);
    }
}

}  // namespace pelmor::win32
