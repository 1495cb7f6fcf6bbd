// A helper for the end-to-end tests under Wine: does to the running program what the desktop
// or another program would, from inside Wine, and prints what it finds.
//   hold-event <name> <ms>   keeps an event of that name for a while (a name clash)
//   move-off-screen          puts the main window where no monitor shows it, then tells the
//                            program that the screen layout changed
//   display-changed          tells the program that the screen layout changed, as Windows does
//                            when a monitor comes or goes (Wine does not for outside changes)
//   taskbar-created          tells every top-level window that the taskbar was made anew
//   end-shell                ends the process that holds the notification area, as a shell
//                            that crashes does
//   power-broadcast <event>...
//                            sends every top-level window the power broadcasts, in turn, as
//                            the system does (status, resume-automatic, resume-suspend)
//   focus                    prints the control number of the foreground window's focus
//   enabled                  prints 1 when the main window takes input, else 0
//   tooltip                  prints the text of the main window's tooltip
//   rect                     prints the main window's rectangle as Windows records it
//   dialogs                  prints how many of the program's dialogs take input and how
//                            many wait
//   caption-colour <active|inactive> <r> <g> <b>
//                            sets that system colour, as the control panel does, and prints
//                            the one it had
//   message-box              prints the text of the shown box captioned "Pelmor"
//   dpi-size <which> <dpi>   sends WM_GETDPISCALEDSIZE; prints the answer and the size asked
//   dpi-changed <which> <dpi> <x> <y> <w> <h>
//                            sends WM_DPICHANGED with that suggested rectangle
//   dialog-layout            prints the dialog's client size and the rectangles of OK and of
//                            the product line, which takes the size of its text
//                            (<which> is main, tray or dialog)
//   main-window              prints 1 while the main window exists, else 0
//   monitors                 prints the primary screen's size, then each monitor's rectangle
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

namespace {

HWND mainWindow() {
    return FindWindowW(L"PelmorMainWindow", nullptr);
}

int printRect() {
    HWND window = mainWindow();
    RECT rect{};
    if (!window || !GetWindowRect(window, &rect)) {
        return 1;
    }
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
    return 0;
}

BOOL CALLBACK findProgramTooltip(HWND window, LPARAM found) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    HWND owner = GetWindow(window, GW_OWNER);
    wchar_t ownerName[64] = {};
    GetClassNameW(owner, ownerName, 64);
    if (std::wcscmp(name, L"tooltips_class32") == 0 &&
        std::wcscmp(ownerName, L"PelmorApplication") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void printUtf8Line(const wchar_t* text) {
    char utf8[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), nullptr, nullptr);
    std::printf("%s\n", utf8);
}

// The text of the main window's tooltip, in UTF-8.
int printTooltip() {
    HWND tooltip = nullptr;
    EnumWindows(findProgramTooltip, reinterpret_cast<LPARAM>(&tooltip));
    wchar_t text[128] = {};
    if (!tooltip || !SendMessageW(tooltip, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(text))) {
        return 1;
    }
    printUtf8Line(text);
    return 0;
}

// The message of the shown standard box captioned "Pelmor" (a dialog whose text control has
// the number 0xFFFF), in UTF-8.
int printMessageBox() {
    HWND box = FindWindowW(L"#32770", L"Pelmor");
    HWND label = box && IsWindowVisible(box) ? GetDlgItem(box, 0xFFFF) : nullptr;
    wchar_t text[256] = {};
    DWORD_PTR length = 0;
    if (!label ||
        !SendMessageTimeoutW(label, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text),
                             SMTO_ABORTIFHUNG, 5000, &length) ||
        length == 0) {
        return 1;
    }
    printUtf8Line(text);
    return 0;
}

HWND windowNamed(const char* which) {
    if (std::strcmp(which, "main") == 0) {
        return mainWindow();
    }
    if (std::strcmp(which, "tray") == 0) {
        return FindWindowW(L"PelmorTrayIcon", nullptr);
    }
    return FindWindowW(L"#32770", L"Pelmor\u306B\u3064\u3044\u3066");  // the dialog
}

// Sends a DPI message whose lParam points at `data`. The system hands such messages on between
// processes without copying what they point at (Wine does too), so the data is placed in the
// program's own memory and read back from there.
template <class Data>
bool sendWithData(HWND window, UINT message, WPARAM wParam, Data& data, LRESULT& result) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process =
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) {
        return false;
    }
    void* remote =
        VirtualAllocEx(process, nullptr, sizeof(Data), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    bool done = remote && WriteProcessMemory(process, remote, &data, sizeof(Data), nullptr);
    if (done) {
        result = SendMessageW(window, message, wParam, reinterpret_cast<LPARAM>(remote));
        done = ReadProcessMemory(process, remote, &data, sizeof(Data), nullptr) != FALSE;
    }
    if (remote) {
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return done;
}

int printDpiScaledSize(HWND window, UINT dpi) {
    SIZE size{};
    LRESULT result = 0;
    if (!window || !sendWithData(window, WM_GETDPISCALEDSIZE, dpi, size, result)) {
        return 1;
    }
    std::printf("%d %ld %ld\n", static_cast<int>(result), size.cx, size.cy);
    return 0;
}

int sendDpiChanged(HWND window, UINT dpi, RECT suggested) {
    LRESULT result = 0;
    return window && sendWithData(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), suggested, result)
               ? 0
               : 1;
}

RECT clientRectOf(HWND control, HWND dialog) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

BOOL CALLBACK countDialog(HWND window, LPARAM counts) {
    wchar_t name[64] = {};
    wchar_t title[64] = {};
    GetClassNameW(window, name, 64);
    GetWindowTextW(window, title, 64);
    if (std::wcscmp(name, L"#32770") == 0 &&
        std::wcscmp(title, L"Pelmor\u306B\u3064\u3044\u3066") == 0 && IsWindowVisible(window)) {
        ++reinterpret_cast<int*>(counts)[IsWindowEnabled(window) ? 0 : 1];
    }
    return TRUE;
}

int printDialogs() {
    int counts[2] = {0, 0};
    EnumWindows(countDialog, reinterpret_cast<LPARAM>(counts));
    std::printf("%d %d\n", counts[0], counts[1]);
    return 0;
}

int setCaptionColour(const char* which, int red, int green, int blue) {
    const int element =
        std::strcmp(which, "active") == 0 ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION;
    const COLORREF old = GetSysColor(element);
    const COLORREF colour = RGB(red, green, blue);
    if (!SetSysColors(1, &element, &colour)) {
        return 1;
    }
    std::printf("%d %d %d\n", GetRValue(old), GetGValue(old), GetBValue(old));
    return 0;
}

int printDialogLayout() {
    HWND dialog = windowNamed("dialog");
    HWND ok = dialog ? GetDlgItem(dialog, IDOK) : nullptr;
    HWND label = dialog ? GetDlgItem(dialog, 103) : nullptr;  // the product line
    if (!ok || !label) {
        return 1;
    }
    RECT client{};
    GetClientRect(dialog, &client);
    std::printf("%ld %ld", client.right, client.bottom);
    for (HWND control : {ok, label}) {
        const RECT rect = clientRectOf(control, dialog);
        std::printf(" %ld %ld %ld %ld", rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top);
    }
    std::printf("\n");
    return 0;
}

BOOL CALLBACK printMonitor(HMONITOR, HDC, LPRECT rect, LPARAM) {
    std::printf(" %ld,%ld,%ld,%ld", rect->left, rect->top, rect->right - rect->left,
                rect->bottom - rect->top);
    return TRUE;
}

int printMonitors() {
    std::printf("%d,%d", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    EnumDisplayMonitors(nullptr, nullptr, printMonitor, 0);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "hold-event") == 0) {
        HANDLE event = CreateEventA(nullptr, TRUE, FALSE, argv[2]);
        if (!event) {
            return 1;
        }
        std::printf("holding\n");
        std::fflush(stdout);
        Sleep(static_cast<DWORD>(std::atoi(argv[3])));
        CloseHandle(event);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "move-off-screen") == 0 ||
                      std::strcmp(argv[1], "display-changed") == 0)) {
        HWND window = mainWindow();
        if (!window) {
            return 1;
        }
        if (std::strcmp(argv[1], "move-off-screen") == 0) {
            SetWindowPos(window, nullptr, 5000, 4000, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        SendMessageW(window, WM_DISPLAYCHANGE, 24,
                     MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
        return printRect();
    }
    if (argc == 2 && std::strcmp(argv[1], "taskbar-created") == 0) {
        const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
        DWORD_PTR result = 0;
        SendMessageTimeoutW(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "end-shell") == 0) {
        DWORD pid = 0;
        HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
        if (!tray || !GetWindowThreadProcessId(tray, &pid)) {
            return 1;
        }
        HANDLE shell = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        const bool ended = shell && TerminateProcess(shell, 1) &&
                           WaitForSingleObject(shell, 10000) == WAIT_OBJECT_0;
        if (shell) {
            CloseHandle(shell);
        }
        return ended ? 0 : 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "power-broadcast") == 0) {
        for (int i = 2; i < argc; ++i) {
            const WPARAM event = std::strcmp(argv[i], "status") == 0 ? PBT_APMPOWERSTATUSCHANGE
                                 : std::strcmp(argv[i], "resume-automatic") == 0
                                     ? PBT_APMRESUMEAUTOMATIC
                                     : PBT_APMRESUMESUSPEND;
            DWORD_PTR result = 0;
            SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, event, 0, SMTO_ABORTIFHUNG, 5000,
                                &result);
        }
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "focus") == 0) {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        HWND foreground = GetForegroundWindow();
        if (!foreground ||
            !GetGUIThreadInfo(GetWindowThreadProcessId(foreground, nullptr), &info) ||
            !info.hwndFocus) {
            return 1;
        }
        std::printf("%d\n", GetDlgCtrlID(info.hwndFocus));
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "enabled") == 0) {
        HWND window = mainWindow();
        if (!window) {
            return 1;
        }
        std::printf("%d\n", IsWindowEnabled(window) ? 1 : 0);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "tooltip") == 0) {
        return printTooltip();
    }
    if (argc == 2 && std::strcmp(argv[1], "rect") == 0) {
        return printRect();
    }
    if (argc == 4 && std::strcmp(argv[1], "dpi-size") == 0) {
        return printDpiScaledSize(windowNamed(argv[2]), static_cast<UINT>(std::atoi(argv[3])));
    }
    if (argc == 8 && std::strcmp(argv[1], "dpi-changed") == 0) {
        const int x = std::atoi(argv[4]);
        const int y = std::atoi(argv[5]);
        return sendDpiChanged(windowNamed(argv[2]), static_cast<UINT>(std::atoi(argv[3])),
                              {x, y, x + std::atoi(argv[6]), y + std::atoi(argv[7])});
    }
    if (argc == 2 && std::strcmp(argv[1], "dialogs") == 0) {
        return printDialogs();
    }
    if (argc == 6 && std::strcmp(argv[1], "caption-colour") == 0) {
        return setCaptionColour(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                                std::atoi(argv[5]));
    }
    if (argc == 2 && std::strcmp(argv[1], "dialog-layout") == 0) {
        return printDialogLayout();
    }
    if (argc == 2 && std::strcmp(argv[1], "message-box") == 0) {
        return printMessageBox();
    }
    if (argc == 2 && std::strcmp(argv[1], "monitors") == 0) {
        return printMonitors();
    }
    if (argc == 2 && std::strcmp(argv[1], "main-window") == 0) {
        std::printf("%d\n", mainWindow() ? 1 : 0);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: wine_probe hold-event <name> <ms> | move-off-screen | display-changed | "
                 "taskbar-created | end-shell | power-broadcast <event>... | focus | enabled | "
                 "tooltip | rect | message-box | main-window | monitors | "
                 "dpi-size <which> <dpi> | dpi-changed <which> <dpi> <x> <y> <w> <h> | "
                 "dialog-layout | dialogs | caption-colour <active|inactive> <r> <g> <b>\n");
    return 2;
}
