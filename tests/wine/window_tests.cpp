// The Windows front end's pieces that need real windows, so they run on the virtual desktop:
// an object's window to its last message, a timer that cannot be made, and the drag strip
// following the system's caption colours. (Wine shows a change of the system colours only to
// the process that makes it, so this one is tested here, in one process.)
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_messages.h"
#include "platform/win32/window_class.h"
#include "tests/win32/scratch_folder.h"

namespace pelmor::win32 {
namespace {

// Records the window it held at its last two messages, and passes every message on with it.
struct RecordingOwner {
    HWND window_ = nullptr;
    std::vector<std::pair<UINT, HWND>> ends;
    bool defaultSawNcDestroy = false;

    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_DESTROY || message == WM_NCDESTROY) {
            ends.emplace_back(message, window_);
        }
        if (message == WM_NCDESTROY) {
            // Default processing of the real window: a null one would fail here.
            SetLastError(0);
            defaultSawNcDestroy = IsWindow(window_) != FALSE;
        }
        return DefWindowProcW(window_, message, wParam, lParam);
    }
};

TEST(WindowClass, TheOwnerHoldsItsWindowUntilTheLastMessageAndNotAfter) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    registerWindowClass(instance, L"PelmorRecordingWindow", forwardMessages<RecordingOwner>, 0,
                        nullptr);
    RecordingOwner owner;
    HWND window = CreateWindowExW(0, L"PelmorRecordingWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, instance, &owner);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(owner.window_, window);

    ASSERT_TRUE(DestroyWindow(window));
    const std::vector<std::pair<UINT, HWND>> expected{{WM_DESTROY, window}, {WM_NCDESTROY, window}};
    EXPECT_EQ(owner.ends, expected);
    EXPECT_TRUE(owner.defaultSawNcDestroy);
    EXPECT_EQ(owner.window_, nullptr);
}

TEST(WindowClass, RegisteringAClassTwiceIsFine) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    registerWindowClass(instance, L"PelmorTwiceWindow", forwardMessages<RecordingOwner>, 0,
                        nullptr);
    EXPECT_NO_THROW(registerWindowClass(instance, L"PelmorTwiceWindow",
                                        forwardMessages<RecordingOwner>, 0, nullptr));
}

// Standard error goes to a file for the span of one call; returns what was written.
template <class Action>
std::string standardErrorOf(const std::wstring& path, Action action) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, file);
    action();
    SetStdHandle(STD_ERROR_HANDLE, saved);
    std::string text(4096, '\0');
    DWORD read = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    return text;
}

TEST(TimerStart, ATimerThatCannotBeMadeIsReportedOnceAndALiveOneSilently) {
    const test::ScratchFolder folder;
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);

    bool started = false;
    EXPECT_EQ(standardErrorOf(folder.wide(L"live.txt"),
                              [&] { started = startTimerOrReport(window, 1, 5000, "the test"); }),
              "");
    EXPECT_TRUE(started);
    KillTimer(window, 1);

    DestroyWindow(window);  // a window that is gone takes no timer
    const std::string report = standardErrorOf(folder.wide(L"gone.txt"), [&] {
        started = startTimerOrReport(window, 1, 5000, "the power status");
    });
    EXPECT_FALSE(started);
    EXPECT_EQ(report.rfind("pelmor: cannot start the timer for the power status: ", 0), 0u)
        << report;
    EXPECT_EQ(report.find('\n'), report.size() - 1) << "one line: " << report;
}

TEST(MainWindowStrip, FollowsAChangeOfTheCaptionColoursAtOnce) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 instance, nullptr);
    ASSERT_NE(owner, nullptr);
    {
        Win32MainWindow window(instance, owner, {}, {});
        window.moveTo({40, 40});
        window.setVisible(true);
        window.setStripColor(CaptionColor::Active);

        const int element = COLOR_ACTIVECAPTION;
        const COLORREF old = GetSysColor(element);
        const COLORREF changed = old == RGB(0, 128, 255) ? RGB(255, 128, 0) : RGB(0, 128, 255);
        SetSysColors(1, &element, &changed);  // tells every window, as the control panel does
        UpdateWindow(window.handle());
        HDC dc = GetDC(window.handle());
        const COLORREF shown = GetPixel(dc, 9, 31);
        ReleaseDC(window.handle(), dc);
        SetSysColors(1, &element, &old);
        EXPECT_EQ(shown, changed);
    }
    DestroyWindow(owner);
}

}  // namespace
}  // namespace pelmor::win32
