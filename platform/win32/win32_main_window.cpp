// Messages of the main window become the core's handler calls; their effects become painting.
#include "platform/win32/win32_main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <stdexcept>

#include "monitor/Main.h"
#include "monitor/main_form.h"
#include "platform/win32/dpi_functions.h"
#include "platform/win32/handler_guard.h"
#include "platform/win32/pixel_scaling.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_messages.h"
#include "platform/win32/window_class.h"
#include "res/texts.h"

namespace pelmor::win32 {

namespace {

constexpr wchar_t kClassName[] = L"PelmorMainWindow";
constexpr UINT_PTR kTimerBaseId = 1;
// Posted to itself after a power broadcast: the sample that a burst of broadcasts asks for.
constexpr UINT kPowerSampleMessage = WM_APP;
constexpr UINT_PTR kToolId = 1;

// A shape as TShape draws it: outlined with the pen inside its bounds, filled with the brush.
void paintShape(HDC dc, const RECT& rect, COLORREF brushColour, COLORREF penColour, int penWidth) {
    HPEN pen = CreatePen(PS_INSIDEFRAME, penWidth, penColour);
    HBRUSH brush = CreateSolidBrush(brushColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// The client mouse message that stands for a non-client one at the same point.
UINT clientMouseMessage(UINT nonClientMessage) {
    return nonClientMessage - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
}
static_assert(WM_NCLBUTTONDOWN - WM_NCMOUSEMOVE == WM_LBUTTONDOWN - WM_MOUSEMOVE &&
              WM_NCRBUTTONDOWN - WM_NCMOUSEMOVE == WM_RBUTTONDOWN - WM_MOUSEMOVE &&
              WM_NCMBUTTONDOWN - WM_NCMOUSEMOVE == WM_MBUTTONDOWN - WM_MOUSEMOVE);

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT rect, LPARAM rects) {
    // The primary one first, as the window's logic takes the monitors.
    auto& list = *reinterpret_cast<std::vector<RECT>*>(rects);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const bool primary = GetMonitorInfoW(monitor, &info) && (info.dwFlags & MONITORINFOF_PRIMARY);
    list.insert(primary ? list.begin() : list.end(), *rect);
    return TRUE;
}

}  // namespace

std::vector<ScreenRect> monitorLayout() {
    std::vector<RECT> rects;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&rects));
    std::vector<ScreenRect> screens;
    for (const RECT& rect : rects) {
        screens.push_back({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
    }
    return screens;
}

Win32MainWindow::Win32MainWindow(HINSTANCE instance, HWND owner, MenuOpener openMenu,
                                 DialogRunner runDialog)
    : owner_(owner), openMenu_(std::move(openMenu)), runDialog_(std::move(runDialog)) {
    registerWindowClass(instance, kClassName, forwardMessages<Win32MainWindow>, CS_DBLCLKS,
                        LoadIconW(instance, L"MAINICON"));
    // Owned by the hidden application window: a popup with no frame and no taskbar button.
    window_ = CreateWindowExW(0, kClassName, toWide(kApplicationTitle).c_str(), WS_POPUP, 0, 0,
                              kMainClientWidth, kMainClientHeight, owner, nullptr, instance, this);
    if (!window_) {
        throw std::runtime_error("cannot create the main window: " +
                                 systemErrorText(GetLastError()));
    }
    // The tooltip covers the whole client area, so the status text shows over every part. It
    // belongs to the application window: a popup owned by this window would, under Wine, take
    // this window's place in the z-order and keep it from becoming topmost.
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, owner_, nullptr, instance, nullptr);
    if (tooltip_) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = kToolId;
        tool.lpszText = const_cast<wchar_t*>(L"");
        GetClientRect(window_, &tool.rect);
        SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    applyDpi(windowDpi(window_), nullptr);
}

Win32MainWindow::~Win32MainWindow() {
    if (window_) {
        DestroyWindow(window_);
    }
}

LRESULT Win32MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST:
            return hitTest(wParam, lParam);
        case WM_PAINT:
            paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // every pixel is painted: no flicker
        case WM_TIMER:
            if (wParam == kTimerBaseId && frm_) {
                runGuarded([&] { frm_->TimerBaseTimer(); });
            }
            return 0;
        case WM_POWERBROADCAST:
            // The system sends these to every top-level window. Broadcasts that arrive
            // together are handled before the posted message, so they cost one sample.
            if ((wParam == PBT_APMPOWERSTATUSCHANGE || wParam == PBT_APMRESUMEAUTOMATIC ||
                 wParam == PBT_APMRESUMESUSPEND) &&
                !powerSamplePending_) {
                powerSamplePending_ = PostMessageW(window_, kPowerSampleMessage, 0, 0) != FALSE;
            }
            return TRUE;
        case kPowerSampleMessage:
            powerSamplePending_ = false;
            if (frm_) {
                runGuarded([&] { frm_->PowerStatusChanged(); });
            }
            return 0;
        case WM_ACTIVATEAPP:
            if (frm_) {
                runGuarded([&] { wParam ? frm_->AppActivate() : frm_->AppDeactivate(); });
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            if (frm_ && isGraphDoubleClick(designCoordinate(GET_X_LPARAM(lParam), factor_),
                                           designCoordinate(GET_Y_LPARAM(lParam), factor_))) {
                runGuarded([&] { frm_->Image1DblClick(); });
            }
            return 0;
        case WM_CONTEXTMENU:
            openMenuAt(lParam);
            return 0;
        case WM_NCMOUSEMOVE:
        case WM_NCLBUTTONDOWN:
        case WM_NCRBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            // The drag strip answers as a caption, so its mouse messages are non-client ones,
            // which the tooltip does not see by itself: it shows over the strip as well.
            relayToTooltip(message, lParam);
            break;
        case WM_SYSCOLORCHANGE:
        case WM_THEMECHANGED:
            if (stripCaption_) {
                setStripColor(*stripCaption_);  // the strip follows the new caption colours
            }
            break;
        case WM_ENTERSIZEMOVE:
            // The system's move loop: a drag by the strip, or a move from the keyboard. Either
            // way the place it ends at is the user's.
            if (frm_) {
                runGuarded([&] { frm_->WindowDragStarted(); });
            }
            break;
        case WM_DISPLAYCHANGE:
            runGuarded([&] { screenLayoutChanged(); });
            break;
        case WM_GETDPISCALEDSIZE:
            // Asked before a move to a monitor of another DPI: the size the window will take
            // there, so the system's suggested rectangle matches it and nothing bounces.
            *reinterpret_cast<SIZE*>(lParam) =
                scaledClientSize(kMainClientWidth, kMainClientHeight, static_cast<UINT>(wParam));
            return TRUE;
        case WM_DPICHANGED:
            applyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_CLOSE:
            requestClose();
            return 0;
        case WM_QUERYENDSESSION:
            carryOut(end_.sessionEndQueried());
            return TRUE;
        case WM_ENDSESSION:
            if (wParam) {
                carryOut(end_.sessionEnds());
            } else {
                end_.sessionEndCancelled();
            }
            return 0;
        case WM_DESTROY:
            KillTimer(window_, kTimerBaseId);
            // Only the program's end ends the loop. A window destroyed while a failed start
            // unwinds must leave no quit request behind, or the error box that follows would
            // take it and close at once.
            if (ending_) {
                PostQuitMessage(0);
            }
            return 0;
        case WM_NCDESTROY:
            tooltip_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT Win32MainWindow::hitTest(WPARAM wParam, LPARAM lParam) const {
    // Signed 16-bit screen coordinates, so monitors left of or above the primary one work.
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window_, &point);
    if (TfrmMain::WMNCHitTest(designCoordinate(point.x, factor_)) == HitTest::Caption) {
        return HTCAPTION;
    }
    return DefWindowProcW(window_, WM_NCHITTEST, wParam, lParam);
}

void Win32MainWindow::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    // Painted off screen first and copied in one go, so nothing flickers.
    RECT client;
    GetClientRect(window_, &client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    paintTo(memory);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(window_, &ps);
}

void Win32MainWindow::paintTo(HDC dc) const {
    // Children in painting order: spBar, Image1, spBat.
    paintShape(dc, toRect(kStripRect, factor_), stripBrush_, stripPen_, factor_);
    const RECT graph = toRect(kGraphRect, factor_);
    if (!graph_.empty()) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = graphWidth_;
        info.bmiHeader.biHeight = -graphHeight_;  // the surface's rows run top to bottom
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // Whole factors and nearest-neighbour sampling keep the graph's pixels sharp.
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, graph.left, graph.top, graph.right - graph.left, graph.bottom - graph.top,
                      0, 0, graphWidth_, graphHeight_, graph_.data(), &info, DIB_RGB_COLORS,
                      SRCCOPY);
    } else {
        FillRect(dc, &graph, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    paintShape(dc, toRect(kIndicatorRect, factor_), indicator_, RGB(0, 0, 0), factor_);
}

void Win32MainWindow::applyDpi(UINT dpi, const RECT* suggested) {
    factor_ = scaleFactorForDpi(static_cast<int>(dpi));
    RECT now;
    GetWindowRect(window_, &now);
    const POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{now.left, now.top};
    const SIZE size = scaledClientSize(kMainClientWidth, kMainClientHeight, dpi);
    SetWindowPos(window_, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (tooltip_) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = window_;
        tool.uId = kToolId;
        GetClientRect(window_, &tool.rect);
        SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    InvalidateRect(window_, nullptr, FALSE);
}

void Win32MainWindow::relayToTooltip(UINT nonClientMessage, LPARAM lParam) const {
    if (!tooltip_) {
        return;
    }
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window_, &at);
    MSG relayed{};
    relayed.hwnd = window_;
    relayed.message = clientMouseMessage(nonClientMessage);
    relayed.lParam = MAKELPARAM(at.x, at.y);
    relayed.time = static_cast<DWORD>(GetMessageTime());
    relayed.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void Win32MainWindow::openMenuAt(LPARAM lParam) {
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (at.x == -1 && at.y == -1) {  // from the keyboard: at the cursor all the same
        GetCursorPos(&at);
    }
    if (openMenu_) {
        openMenu_(window_, at);
    }
}

void Win32MainWindow::screenLayoutChanged() {
    if (!frm_ || !window_) {
        return;
    }
    frm_->ScreenLayoutChanged(monitorLayout(), size());
}

WindowSize Win32MainWindow::size() const {
    RECT window{};
    GetWindowRect(window_, &window);
    return {window.right - window.left, window.bottom - window.top};
}

void Win32MainWindow::requestClose() {
    // Every way of closing (menu, another window of the program told to close) ends the
    // program, saving once; a later request finds it ending and does nothing.
    if (window_) {
        carryOut(end_.closeRequested());
    }
}

void Win32MainWindow::carryOut(EndStep step) {
    if (saves(step) && frm_) {
        runGuarded([&] { frm_->FormCloseQuery(); });
    }
    if (ends(step) && window_) {
        ending_ = true;
        DestroyWindow(window_);  // its WM_DESTROY ends the message loop
    }
}

void Win32MainWindow::setHint(std::string_view text) {
    std::wstring hint = toWide(text);
    if (hint == hint_ || !tooltip_) {
        return;
    }
    hint_ = std::move(hint);
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window_;
    tool.uId = kToolId;
    tool.lpszText = hint_.data();
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32MainWindow::setIndicatorColor(TColor color) {
    indicator_ = static_cast<COLORREF>(color);  // both are 0x00BBGGRR
    const RECT rect = toRect(kIndicatorRect, factor_);
    InvalidateRect(window_, &rect, FALSE);
}

void Win32MainWindow::setStripColor(CaptionColor color) {
    stripCaption_ = color;
    const COLORREF colour =
        GetSysColor(color == CaptionColor::Active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    stripBrush_ = colour;
    stripPen_ = colour;
    const RECT rect = toRect(kStripRect, factor_);
    InvalidateRect(window_, &rect, FALSE);
}

void Win32MainWindow::showGraph(const Canvas& surface) {
    graphWidth_ = surface.width();
    graphHeight_ = surface.height();
    graph_ = surface.pixels();
    const RECT rect = toRect(kGraphRect, factor_);
    InvalidateRect(window_, &rect, FALSE);
}

void Win32MainWindow::setTopmost(bool topmost) {
    topmost_ = topmost;
    // Exactly these flags: a window never activated would lose its window manager state.
    SetWindowPos(window_, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE);
}

void Win32MainWindow::moveTo(WindowPosition position) {
    SetWindowPos(window_, nullptr, position.left, position.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<WindowPosition> Win32MainWindow::position() const {
    RECT rect{};
    if (!GetWindowRect(window_, &rect)) {
        return std::nullopt;
    }
    return WindowPosition{rect.left, rect.top};
}

bool Win32MainWindow::isVisible() const {
    return window_ && IsWindowVisible(window_);
}

void Win32MainWindow::setVisible(bool visible) {
    if (!window_ || visible == isVisible()) {
        return;
    }
    ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
    if (visible && topmost_) {
        // Wine forgets the topmost state of a window that was hidden when it was set.
        SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    if (visible && frm_) {
        frm_->FormShow();
    }
}

bool Win32MainWindow::isMinimized() const {
    return window_ && IsIconic(window_);
}

void Win32MainWindow::restoreMinimized() {
    ShowWindow(window_, SW_RESTORE);
}

void Win32MainWindow::bringProgramToFront() {
    SetForegroundWindow(window_);
}

void Win32MainWindow::hideTaskbarButton() {
    ShowWindow(owner_, SW_HIDE);
}

void Win32MainWindow::forceForeground() {
    DWORD saved = 0;
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &saved, 0);
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    SetForegroundWindow(window_);
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(saved)), 0);
    SetFocus(window_);
    SetActiveWindow(window_);
}

void Win32MainWindow::close() {
    requestClose();
}

void Win32MainWindow::showModal(TfrmAbout& dialog) {
    if (runDialog_) {
        runDialog_(dialog);
    }
}

void Win32MainWindow::startTimerBase(int intervalMs) {
    startTimerOrReport(window_, kTimerBaseId, static_cast<UINT>(intervalMs),
                       "the power status and the graph");
}

}  // namespace pelmor::win32
