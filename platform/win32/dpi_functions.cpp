// GetProcAddress on user32 and shcore for what Windows 7 lacks.
#include "platform/win32/dpi_functions.h"

namespace pelmor::win32 {

namespace {

// A function of a system DLL, or null where this Windows has none of that name.
template <class Function>
Function systemFunction(const wchar_t* dll, const char* name) {
    // Looks first for a DLL the process already has, and loads it from the system directory
    // otherwise. It is never freed, so the pointers that callers keep in statics stay valid.
    HMODULE module = GetModuleHandleW(dll);
    if (!module) {
        module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (!module) {
        return nullptr;
    }
    // The cast through void (*)() keeps the function-pointer conversion explicit.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using GetSystemMetricsForDpiFunction = int(WINAPI*)(int, UINT);
using SetDialogDpiChangeBehaviorFunction = BOOL(WINAPI*)(HWND, int, int);

constexpr int kEffectiveDpi = 0;      // MDT_EFFECTIVE_DPI
constexpr int kDialogDisableAll = 1;  // DDC_DISABLE_ALL

}  // namespace

UINT systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    // Never 0, which systemMetricForDpi relies on when it divides by this.
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

UINT windowDpi(HWND window) {
    // Looked up once, at the first call; a null result is kept too, so a missing function is not
    // searched for again.
    static const auto forWindow =
        systemFunction<GetDpiForWindowFunction>(L"user32.dll", "GetDpiForWindow");
    if (forWindow) {
        const UINT dpi = forWindow(window);
        // 0 means the window handle was not valid; the monitor is asked next, then the system.
        if (dpi != 0) {
            return dpi;
        }
    }
    static const auto forMonitor =
        systemFunction<GetDpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0;
    UINT y = 0;
    if (forMonitor &&
        forMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y) ==
            S_OK &&
        y != 0) {
        return y;
    }
    return systemDpi();
}

RECT outerRect(RECT client, DWORD style, DWORD exStyle, UINT dpi) {
    static const auto forDpi =
        systemFunction<AdjustWindowRectExForDpiFunction>(L"user32.dll", "AdjustWindowRectExForDpi");
    // The rectangle is changed in place in this function's own copy. FALSE stands for a window
    // without a menu. The fallback takes no DPI, so `dpi` has no effect there.
    if (!forDpi || !forDpi(&client, style, FALSE, exStyle, dpi)) {
        AdjustWindowRectEx(&client, style, FALSE, exStyle);
    }
    return client;
}

int systemMetricForDpi(int index, UINT dpi) {
    static const auto forDpi =
        systemFunction<GetSystemMetricsForDpiFunction>(L"user32.dll", "GetSystemMetricsForDpi");
    if (forDpi) {
        return forDpi(index, dpi);
    }
    // Scales from the system's DPI and rounds to the nearest: a metric of 17 at 96, asked for 144,
    // gives 25.5 and so 26.
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(systemDpi()));
}

void takeOverDialogScaling(HWND dialog) {
    static const auto behaviour = systemFunction<SetDialogDpiChangeBehaviorFunction>(
        L"user32.dll", "SetDialogDpiChangeBehavior");
    if (behaviour) {
        // The first constant is the mask of flags to change, the second their new values; both are
        // needed to switch the flag on. Where the function is missing, nothing is done.
        behaviour(dialog, kDialogDisableAll, kDialogDisableAll);
    }
}

}  // namespace pelmor::win32
