// The Windows program: the hidden application window, the main window, the icon and the
// dialog wired to TfrmMain, and the message loop.
#include "platform/win32/win32_application.h"

#include <windows.h>

#include <commctrl.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "dialog/About.h"
#include "monitor/Main.h"
#include "platform/win32/handler_guard.h"
#include "platform/win32/settings_path.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_about_dialog.h"
#include "platform/win32/win32_file_store.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_messages.h"
#include "platform/win32/win32_popup_menu.h"
#include "platform/win32/win32_power.h"
#include "platform/win32/win32_tray_icon.h"
#include "platform/win32/window_class.h"
#include "res/texts.h"

namespace pelmor::win32 {

namespace {

constexpr wchar_t kApplicationClass[] = L"PelmorApplication";

// What a close request to the hidden application window does: close the main window.
Win32MainWindow* closeTarget = nullptr;

LRESULT CALLBACK applicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // Closing the program's top-level window (a task manager, taskkill) closes the main
        // window the ordinary way, which writes the settings file.
        if (closeTarget) {
            closeTarget->requestClose();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A top-level window of no size, never shown, with the program's title: it owns the main window
// and the dialog so that neither has a taskbar button.
HWND createApplicationWindow(HINSTANCE instance) {
    registerWindowClass(instance, kApplicationClass, applicationWindowProc, 0,
                        LoadIconW(instance, L"MAINICON"));
    HWND window = CreateWindowExW(0, kApplicationClass, toWide(kApplicationTitle).c_str(),
                                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) {
        throw std::runtime_error("cannot create the application window: " +
                                 systemErrorText(GetLastError()));
    }
    return window;
}

// What the stored position is checked against at start: the primary screen's size, and every
// monitor with the window's size as it was created.
StartScreens startScreens(const Win32MainWindow& window) {
    return {{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
            monitorLayout(),
            window.size()};
}

void runMenuCommand(Win32PopupMenu::Command command, TfrmMain& frm) {
    switch (command) {
        case Win32PopupMenu::Command::About:
            frm.mnuAboutClick();
            break;
        case Win32PopupMenu::Command::Exit:
            frm.mnuExitClick();
            break;
        case Win32PopupMenu::Command::None:
            break;
    }
}

void runMessageLoop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// For the tests of the error box: PELMOR_FAIL_AT=<step> makes the start fail right after that
// step ("main-window", "tray-icon", "form"), as a failing system call there would.
void failHereWhenAsked(std::string_view step) {
    wchar_t asked[32] = {};
    const DWORD length = GetEnvironmentVariableW(L"PELMOR_FAIL_AT", asked, 32);
    if (length > 0 && length < 32 && toUtf8(asked) == step) {
        throw std::runtime_error("start-up failure asked for after " + std::string(step));
    }
}

// Destroys the application window last, after the windows it owns.
struct WindowHolder {
    HWND window;
    ~WindowHolder() { DestroyWindow(window); }
};

}  // namespace

void runApplication(Win32FileStore& files) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    const WindowHolder application{createApplicationWindow(instance)};
    const Win32PopupMenu menu;
    TfrmMain* frm = nullptr;
    const auto openMenu = [&](HWND owner, POINT at) {
        const Win32PopupMenu::Command command = menu.track(owner, at);
        if (frm) {
            runGuarded([&] { runMenuCommand(command, *frm); });
        }
    };
    Win32MainWindow window(instance, application.window, openMenu, [&](TfrmAbout& dialog) {
        runAboutDialog(instance, application.window, dialog);
    });
    failHereWhenAsked("main-window");
    Win32TrayIcon tray(instance, window.handle(), openMenu, [&] { window.requestClose(); });
    failHereWhenAsked("tray-icon");

    Win32PowerSource power;
    LocalClock clock;
    SettingsFile settings(toUtf8(settingsFilePath()), files, reportProblem);

    // Settings read, the first sample taken and the graph drawn, all before the first show;
    // the first sample's save waits until the window is on the screen.
    TfrmMain frmMain(MainServices{power, clock, settings, window, tray, startScreens(window)});
    frm = &frmMain;
    window.attach(frmMain);
    tray.attach(frmMain);
    settings.holdSaves();
    frmMain.FormCreate();
    failHereWhenAsked("form");
    tray.startReporting();

    closeTarget = &window;
    window.setVisible(true);
    UpdateWindow(window.handle());  // painted now, not after the save
    settings.writeHeldSave();
    runMessageLoop();
    closeTarget = nullptr;
}

}  // namespace pelmor::win32
