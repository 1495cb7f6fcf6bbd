// RegisterClassExW for the program's own window classes.
#include "platform/win32/window_class.h"

#include <stdexcept>
#include <string>

#include "platform/win32/wide_text.h"

namespace pelmor::win32 {

// Fills a window class from the arguments, with the arrow cursor and no background brush, so a
// window of the class must paint its own background.
void registerWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, UINT style,
                         HICON icon) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    // A name already registered counts as success, so a second call is harmless, but the first
    // call's procedure, style and icon stay in force.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::runtime_error("cannot register the window class " + toUtf8(name) + ": " +
                                 systemErrorText(GetLastError()));
    }
}

}  // namespace pelmor::win32
