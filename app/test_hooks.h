// What only the tests' build of the program (pelmor_test_hooks) does, asked for through the
// environment: the program that is installed or packaged reads none of these variables.
#pragma once

#ifndef PELMOR_TEST_HOOKS
#error "only the tests' build of the program has these hooks"
#endif

#ifdef _WIN32

#include <windows.h>

#include <string>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_file_store.h"
#include "platform/win32/win32_messages.h"

namespace pelmor::test_hooks {

// With PELMOR_TEST_SAVE_PAUSE set to a step of a save ("writing": the temporary file half
// written; "replacing": complete, just before it takes the file's place), the save stops there
// for good once it has said so on standard error, so that a test can end the program at that
// very moment.
class PausingFileStore : public win32::Win32FileStore {
protected:
    void halfWritten(const std::wstring& temporaryPath) override {
        pauseAt(L"writing", temporaryPath);
    }
    void beforeReplace(const std::wstring& temporaryPath) override {
        pauseAt(L"replacing", temporaryPath);
    }

private:
    static void pauseAt(const wchar_t* step, const std::wstring& temporaryPath) {
        wchar_t wanted[16] = {};
        const DWORD length = GetEnvironmentVariableW(L"PELMOR_TEST_SAVE_PAUSE", wanted, 16);
        if (length == 0 || length >= 16 || lstrcmpW(wanted, step) != 0) {
            return;
        }
        win32::reportProblem("test pause: " + win32::toUtf8(step) + " " +
                             win32::toUtf8(temporaryPath));
        Sleep(INFINITE);
    }
};

}  // namespace pelmor::test_hooks

#else

#include <QtGlobal>

#include <chrono>

namespace pelmor::test_hooks {

// PELMOR_TEST_SAVE_INTERVAL_MS: saves that often besides every minute, so that copies saving
// into one folder at once can be tried in seconds.
inline std::chrono::milliseconds extraSaveInterval() {
    return std::chrono::milliseconds(qEnvironmentVariableIntValue("PELMOR_TEST_SAVE_INTERVAL_MS"));
}

}  // namespace pelmor::test_hooks

#endif
