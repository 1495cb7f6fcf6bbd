// The dialog: its controls at their 96-dpi places scaled by a whole factor, the picture, and
// every way of closing it mapped to TfrmAbout's rules.
#include "platform/win32/win32_about_dialog.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "dialog/About.h"
#include "dialog/about_form.h"
#include "platform/win32/dpi_functions.h"
#include "platform/win32/pixel_scaling.h"
#include "platform/win32/wide_text.h"
#include "res/pictures.h"
#include "res/texts.h"

namespace pelmor::win32 {

namespace {

constexpr int kOnTopId = 101;
constexpr int kTrayId = 102;
constexpr int kProductId = 103;
constexpr int kCreditId = 104;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

// Faces that look alike, for systems without the form's own face.
constexpr std::array<const wchar_t*, 2> kFallbackFaces{L"Meiryo UI", L"Yu Gothic UI"};

struct DialogState {
    TfrmAbout& about;
    HFONT font = nullptr;
    int factor = 1;
    bool done = false;
    ~DialogState() {
        if (font) {
            DeleteObject(font);
        }
    }
};

// An empty dialog template: the controls are made in WM_INITDIALOG at pixel positions. The
// system's header declares DLGTEMPLATE on 2-byte packing, but a template must start on a DWORD.
struct alignas(DWORD) EmptyTemplate {
    DLGTEMPLATE header;
    WORD menu = 0;
    WORD windowClass = 0;
    WORD title = 0;
};
static_assert(alignof(EmptyTemplate) >= alignof(DWORD) && offsetof(EmptyTemplate, header) == 0);

int CALLBACK faceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool hasFace(const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, faceFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

HWND createControl(HWND dialog, const wchar_t* windowClass, const std::wstring& text, DWORD style,
                   int id) {
    return CreateWindowExW(0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                           dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)),
                           nullptr);
}

void place(HWND control, int factor, const FormRect& rect) {
    const RECT at = toRect(rect, factor);
    SetWindowPos(control, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// A label sized to its text, as an auto-sized label is.
void placeLabel(HWND label, HFONT font, int factor, const FormRect& rect) {
    wchar_t text[128] = {};
    const int length = GetWindowTextW(label, text, 128);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text, length, &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, rect.left * factor, rect.top * factor, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The dialog's outer size at `dpi`: the client area by the whole factor, the frame at the DPI.
SIZE outerSize(UINT dpi) {
    const SIZE client = scaledClientSize(kAboutClientWidth, kAboutClientHeight, dpi);
    const RECT outer = outerRect({0, 0, client.cx, client.cy}, kStyle, kExStyle, dpi);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

void centreOnDesktop(HWND dialog, UINT dpi) {
    const SIZE size = outerSize(dpi);
    const WindowPosition at = aboutDialogPosition(GetSystemMetrics(SM_CXSCREEN),
                                                  GetSystemMetrics(SM_CYSCREEN), size.cx, size.cy);
    SetWindowPos(dialog, nullptr, at.left, at.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

int controlId(AboutControl which) {
    constexpr std::array<int, 3> ids{IDOK, kOnTopId, kTrayId};  // in AboutControl's order
    return ids[static_cast<std::size_t>(which)];
}

// The controls that take the focus, made in tab order: the order they are made in is the one
// the dialog's Tab and Shift+Tab follow.
HWND createFocusableControl(HWND dialog, AboutControl which) {
    switch (which) {
        case AboutControl::btnOK:
            return createControl(dialog, L"BUTTON", toWide(kOkCaption),
                                 WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
        case AboutControl::chkOnTop:
            return createControl(dialog, L"BUTTON", toWide(kOnTopCaption),
                                 WS_TABSTOP | BS_AUTOCHECKBOX, kOnTopId);
        case AboutControl::chkTray:
            break;
    }
    return createControl(dialog, L"BUTTON", toWide(kTrayCaption), WS_TABSTOP | BS_AUTOCHECKBOX,
                         kTrayId);
}

// Font, control places and picture at the whole factor of `dpi`: when the dialog is made and
// again each time it comes to a monitor of another DPI.
void layOut(HWND dialog, DialogState& state, UINT dpi) {
    state.factor = scaleFactorForDpi(static_cast<int>(dpi));
    HFONT old = state.font;
    state.font = createDialogFont(kAboutFontHeight * state.factor);
    SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
    for (const AboutControl which : kAboutTabOrder) {
        HWND control = GetDlgItem(dialog, controlId(which));
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), TRUE);
        place(control, state.factor, aboutControlRect(which));
    }
    for (const auto& [id, rect] : {std::pair{kProductId, kLabel1Rect}, {kCreditId, kLabel2Rect}}) {
        HWND label = GetDlgItem(dialog, id);
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), TRUE);
        placeLabel(label, state.font, state.factor, rect);
    }
    if (old) {
        DeleteObject(old);
    }
    InvalidateRect(dialog, nullptr, TRUE);
}

void createControls(HWND dialog, DialogState& state) {
    takeOverDialogScaling(dialog);
    SetWindowTextW(dialog, toWide(kAboutCaption).c_str());
    // Windows shows no icon on a dialog frame; desktops that show one get the program's.
    const auto icon = reinterpret_cast<LPARAM>(LoadIconW(
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), L"MAINICON"));
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, icon);
    SendMessageW(dialog, WM_SETICON, ICON_BIG, icon);

    // The focusable controls first, in tab order; the labels take no focus.
    HWND first = nullptr;
    for (const AboutControl which : kAboutTabOrder) {
        HWND control = createFocusableControl(dialog, which);
        first = first ? first : control;
    }
    createControl(dialog, L"STATIC", toWide(kProductLine), SS_NOPREFIX, kProductId);
    createControl(dialog, L"STATIC", toWide(kCreditLine), SS_NOPREFIX, kCreditId);
    const UINT dpi = windowDpi(dialog);
    layOut(dialog, state, dpi);

    CheckDlgButton(dialog, kOnTopId, state.about.chkOnTopChecked ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kTrayId, state.about.chkTrayChecked ? BST_CHECKED : BST_UNCHECKED);
    SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
    centreOnDesktop(dialog, dpi);
    SetFocus(first);
}

void paintPicture(HWND dialog, const DialogState& state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    const Picture picture = dialogPicture();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, COLORONCOLOR);
    const RECT at = toRect(kImage1Rect, state.factor);
    StretchDIBits(dc, at.left, at.top, at.right - at.left, at.bottom - at.top, 0, 0, picture.width,
                  picture.height, picture.argb.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    EndPaint(dialog, &ps);
}

// The user closes the dialog `how`: the boxes go to TfrmAbout, which decides what is kept.
void exitBy(HWND dialog, DialogState& state, AboutExit how) {
    state.about.chkOnTopChecked = IsDlgButtonChecked(dialog, kOnTopId) == BST_CHECKED;
    state.about.chkTrayChecked = IsDlgButtonChecked(dialog, kTrayId) == BST_CHECKED;
    state.about.closeBy(how);
    state.done = state.about.closeRequested;
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        createControls(dialog, *reinterpret_cast<DialogState*>(lParam));
        return FALSE;  // the focus is set: on OK
    }
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!state) {
        return FALSE;
    }
    switch (message) {
        case WM_COMMAND:
            // A click on OK, Space on it and Enter come as IDOK; Esc as IDCANCEL.
            if (LOWORD(wParam) == IDOK) {
                exitBy(dialog, *state, AboutExit::OkButton);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                exitBy(dialog, *state, AboutExit::EscapeKey);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            // The caption's close button, Alt+F4 and the system menu.
            exitBy(dialog, *state, AboutExit::CloseBox);
            return TRUE;
        case WM_PAINT:
            paintPicture(dialog, *state);
            return TRUE;
        case WM_GETDPISCALEDSIZE:
            // The size the dialog takes at the coming DPI, so the system suggests that one.
            *reinterpret_cast<SIZE*>(lParam) = outerSize(static_cast<UINT>(wParam));
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_DPICHANGED: {
            layOut(dialog, *state, HIWORD(wParam));
            const RECT* at = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(dialog, nullptr, at->left, at->top, at->right - at->left,
                         at->bottom - at->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

BOOL CALLBACK collectShownWindow(HWND window, LPARAM windows) {
    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
        reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
    }
    return TRUE;
}

// Disables this thread's top-level windows that are visible and enabled, but `dialog`;
// returns them.
std::vector<HWND> disableShownWindowsBesides(HWND dialog) {
    std::vector<HWND> shown;
    EnumThreadWindows(GetCurrentThreadId(), collectShownWindow, reinterpret_cast<LPARAM>(&shown));
    std::erase(shown, dialog);
    for (HWND window : shown) {
        EnableWindow(window, FALSE);
    }
    return shown;
}

}  // namespace

HFONT createDialogFont(int pixelHeight) {
    const std::wstring formFace = toWide(kDialogFontFace);
    LOGFONTW font{};
    font.lfHeight = -pixelHeight;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = SHIFTJIS_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const wchar_t* face = nullptr;
    if (hasFace(formFace.c_str())) {
        face = formFace.c_str();
    } else {
        for (const wchar_t* candidate : kFallbackFaces) {
            if (hasFace(candidate)) {
                face = candidate;
                break;
            }
        }
    }
    if (face) {
        wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
        return CreateFontIndirectW(&font);
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        metrics.lfMessageFont.lfHeight = -pixelHeight;
        return CreateFontIndirectW(&metrics.lfMessageFont);
    }
    return CreateFontIndirectW(&font);
}

void runAboutDialog(HINSTANCE instance, HWND owner, TfrmAbout& about) {
    DialogState state{about};
    EmptyTemplate dialogTemplate{};
    dialogTemplate.header.style = kStyle;
    dialogTemplate.header.dwExtendedStyle = kExStyle;
    HWND dialog = CreateDialogIndirectParamW(instance, &dialogTemplate.header, owner, dialogProc,
                                             reinterpret_cast<LPARAM>(&state));
    if (!dialog) {
        return;
    }
    // Modal to the program's windows that are shown and take input now: the main window, a
    // dialog opened before from the icon's menu. Hidden ones, such as the icon's, stay enabled.
    const std::vector<HWND> disabled = disableShownWindowsBesides(dialog);
    ShowWindow(dialog, SW_SHOW);
    MSG message;
    while (!state.done) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) {
                PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
            }
            break;
        }
        if (!IsDialogMessageW(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Enabled again before the dialog goes, so the activation returns to them.
    for (HWND window : disabled) {
        if (IsWindow(window)) {
            EnableWindow(window, TRUE);
        }
    }
    DestroyWindow(dialog);
}

}  // namespace pelmor::win32
