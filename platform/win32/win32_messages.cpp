// MessageBeep, MessageBoxW and OutputDebugStringW behind the program's messages.
#include "platform/win32/win32_messages.h"

#include <windows.h>

#include <string>

#include "platform/win32/wide_text.h"
#include "res/texts.h"

namespace pelmor::win32 {

void warningBeep() {
    MessageBeep(MB_ICONWARNING);
}

void showException(const std::exception& error) {
    reportProblem(error.what());
    MessageBoxW(nullptr, toWide(error.what()).c_str(), toWide(kApplicationTitle).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

void reportProblem(std::string_view line) {
    const std::string text = "pelmor: " + std::string(line) + "\r\n";
    OutputDebugStringW(toWide(text).c_str());
    // A GUI program has no console; one started from a shell or a script may have a stderr.
    HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    if (standardError != nullptr && standardError != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(standardError, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

bool startTimerOrReport(HWND window, UINT_PTR id, UINT intervalMs, std::string_view what) {
    if (SetTimer(window, id, intervalMs, nullptr) != 0) {
        return true;
    }
    reportProblem("cannot start the timer for " + std::string(what) + ": " +
                  systemErrorText(GetLastError()));
    return false;
}

}  // namespace pelmor::win32
