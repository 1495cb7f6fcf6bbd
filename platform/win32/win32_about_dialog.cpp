// The dialog: its controls at their 96-dpi places scaled by a whole factor, the picture, and
// every way of closing it mapped to TfrmAbout's rules.
#include "platform/win32/win32_about_dialog.h"

#include <array>
#include <string>
#include <vector>

#include "dialog/About.h"
#include "dialog/about_form.h"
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

// Faces that look alike, for systems without the form's own face.
constexpr std::array<const wchar_t*, 2> kFallbackFaces{L"Meiryo UI", L"Yu Gothic UI"};

struct DialogState {
    TfrmAbout& about;
    HFONT font = nullptr;
    int factor = 1;
    bool done = false;
};

// An empty dialog template: the controls are made in WM_INITDIALOG at pixel positions.
struct EmptyTemplate {
    DLGTEMPLATE header;
    WORD menu = 0;
    WORD windowClass = 0;
    WORD title = 0;
};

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
                   int id, HFONT font) {
    HWND control = CreateWindowExW(
        0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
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

void centreOnDesktop(HWND dialog, int factor, UINT dpi) {
    RECT outer = toRect(FormRect{0, 0, kAboutClientWidth, kAboutClientHeight}, factor);
    AdjustWindowRectExForDpi(&outer, kStyle, FALSE, WS_EX_DLGMODALFRAME, dpi);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    const WindowPosition at = aboutDialogPosition(GetSystemMetrics(SM_CXSCREEN),
                                                  GetSystemMetrics(SM_CYSCREEN), width, height);
    SetWindowPos(dialog, nullptr, at.left, at.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The controls that take the focus, made in tab order: the order they are made in is the one
// the dialog's Tab and Shift+Tab follow.
HWND createFocusableControl(HWND dialog, AboutControl which, HFONT font, int factor) {
    HWND control = nullptr;
    switch (which) {
        case AboutControl::btnOK:
            control = createControl(dialog, L"BUTTON", toWide(kOkCaption),
                                    WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, font);
            place(control, factor, kBtnOKRect);
            break;
        case AboutControl::chkOnTop:
            control = createControl(dialog, L"BUTTON", toWide(kOnTopCaption),
                                    WS_TABSTOP | BS_AUTOCHECKBOX, kOnTopId, font);
            place(control, factor, kChkOnTopRect);
            break;
        case AboutControl::chkTray:
            control = createControl(dialog, L"BUTTON", toWide(kTrayCaption),
                                    WS_TABSTOP | BS_AUTOCHECKBOX, kTrayId, font);
            place(control, factor, kChkTrayRect);
            break;
    }
    return control;
}

void createControls(HWND dialog, DialogState& state) {
    const UINT dpi = GetDpiForWindow(dialog);
    state.factor = scaleFactorForDpi(static_cast<int>(dpi));
    state.font = createDialogFont(kAboutFontHeight * state.factor);
    const int f = state.factor;
    SetWindowTextW(dialog, toWide(kAboutCaption).c_str());
    // Windows shows no icon on a dialog frame; desktops that show one get the program's.
    const auto icon = reinterpret_cast<LPARAM>(LoadIconW(
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), L"MAINICON"));
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, icon);
    SendMessageW(dialog, WM_SETICON, ICON_BIG, icon);
    SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);

    // The focusable controls first, in tab order; the labels take no focus.
    HWND first = nullptr;
    for (const AboutControl which : kAboutTabOrder) {
        HWND control = createFocusableControl(dialog, which, state.font, f);
        first = first ? first : control;
    }
    placeLabel(
        createControl(dialog, L"STATIC", toWide(kProductLine), SS_NOPREFIX, kProductId, state.font),
        state.font, f, kLabel1Rect);
    placeLabel(
        createControl(dialog, L"STATIC", toWide(kCreditLine), SS_NOPREFIX, kCreditId, state.font),
        state.font, f, kLabel2Rect);

    CheckDlgButton(dialog, kOnTopId, state.about.chkOnTopChecked ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kTrayId, state.about.chkTrayChecked ? BST_CHECKED : BST_UNCHECKED);
    SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
    centreOnDesktop(dialog, f, dpi == 0 ? kDesignDpi : dpi);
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
        default:
            return FALSE;
    }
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

void runAboutDialog(HINSTANCE instance, HWND owner, HWND mainWindow, TfrmAbout& about) {
    DialogState state{about};
    EmptyTemplate dialogTemplate{};
    dialogTemplate.header.style = kStyle;
    dialogTemplate.header.dwExtendedStyle = WS_EX_DLGMODALFRAME;
    HWND dialog = CreateDialogIndirectParamW(instance, &dialogTemplate.header, owner, dialogProc,
                                             reinterpret_cast<LPARAM>(&state));
    if (!dialog) {
        return;
    }
    // Modal to the program's shown windows only: hidden ones, such as the icon's, stay enabled.
    const bool disableMain = IsWindowVisible(mainWindow) && IsWindowEnabled(mainWindow);
    if (disableMain) {
        EnableWindow(mainWindow, FALSE);
    }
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
    // Enabled again before the dialog goes, so the activation returns to the main window.
    if (disableMain && IsWindow(mainWindow)) {
        EnableWindow(mainWindow, TRUE);
    }
    DestroyWindow(dialog);
    if (state.font) {
        DeleteObject(state.font);
    }
}

}  // namespace pelmor::win32
