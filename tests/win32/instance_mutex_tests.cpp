// The named mutex that marks a running copy: first copy, second copy, and a name taken by
// another kind of object, down to the real program's exit code.
#include "platform/win32/instance_mutex.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "res/texts.h"

namespace pelmor {
namespace {

// Another copy of the program, as far as the mutex can tell: another thread owns nothing here.
template <typename Body>
void inAnotherThread(Body body) {
    // Joining here lets the body capture locals by reference and lets the caller read its results
    // at once. A mutex belongs to a thread, and its owner can wait on it again without blocking,
    // so ownership can only be seen from another thread.
    std::thread(body).join();
}

// Makes a zero-length wait from a fresh thread. Only a timeout counts as owned elsewhere; a wait
// that fails also gives false.
bool ownedElsewhere(HANDLE mutex) {
    bool timedOut = false;
    inAnotherThread([&] {
        const DWORD result = WaitForSingleObject(mutex, 0);
        timedOut = result == WAIT_TIMEOUT;
        // Either result makes the helper thread the owner. Were it to end without releasing, the
        // next waiter would find the mutex abandoned.
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
            ReleaseMutex(mutex);
        }
    });
    return timedOut;
}

TEST(InstanceMutex, FirstCopyOwnsTheMutexUntilItReleasesIt) {
    const auto mutex = win32::InstanceMutex::create("pelmor-test-first");
    ASSERT_TRUE(mutex.has_value());
    EXPECT_TRUE(ownedElsewhere(mutex->handle()));
    mutex->release();
    // The handle is used after release(), so release() must give up ownership without closing it.
    EXPECT_FALSE(ownedElsewhere(mutex->handle()));
}

TEST(InstanceMutex, HandleIsInheritable) {
    const auto mutex = win32::InstanceMutex::create("pelmor-test-inherit");
    ASSERT_TRUE(mutex.has_value());
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(mutex->handle(), &flags));
    EXPECT_NE(flags & HANDLE_FLAG_INHERIT, 0U);
    mutex->release();
}

TEST(InstanceMutex, SecondCopyRunsOnWithoutOwningIt) {
    const auto first = win32::InstanceMutex::create("pelmor-test-second");
    ASSERT_TRUE(first.has_value());
    inAnotherThread([] {
        const auto second = win32::InstanceMutex::create("pelmor-test-second");
        ASSERT_TRUE(second.has_value()) << "a second copy is never stopped";
        // The last error is kept per thread and overwritten by later calls, so it is read in the
        // thread that called create(), before the wait.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        EXPECT_EQ(WaitForSingleObject(second->handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
        second->release();  // fails quietly: it never owned the mutex
    });
    EXPECT_TRUE(ownedElsewhere(first->handle())) << "the second copy's release changed nothing";
    first->release();
}

// Events and mutexes share one set of names, so a mutex cannot be created under a name that an
// event holds.
TEST(InstanceMutex, NameTakenByAnotherKindOfObjectGivesNoMutex) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "pelmor-test-clash");
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(win32::InstanceMutex::create("pelmor-test-clash").has_value());
    CloseHandle(event);
}

// Goes one folder up from the test program: for C:\out\tests\t.exe it gives
// C:\out\tests\..\pelmor.exe.
std::wstring programPath() {
    wchar_t path[MAX_PATH];
    std::wstring self(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
    return self.substr(0, self.find_last_of(L'\\')) + L"\\..\\pelmor.exe";
}

struct WindowSearch {
    DWORD processId;
    bool found;
};

// Returning FALSE ends the enumeration at the first match. A search that finds nothing leaves
// `found` as it was, so one sighting lasts through the later rounds.
BOOL CALLBACK findWindowOf(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

TEST(InstanceMutex, ProgramFacingANameClashBeepsAndEndsWithMinusOneWithoutAWindow) {
    const std::string name(kInstanceMarkerName);
    // The event has to exist before the program starts and until it has ended, or there is no
    // clash.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr);

    // The quotes keep a path with spaces in one piece. CreateProcessW may write to the command
    // line, so it gets a buffer of our own.
    std::wstring commandLine = L"\"" + programPath() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process))
        << "cannot start " << std::string(commandLine.begin(), commandLine.end());

    WindowSearch search{process.dwProcessId, false};
    DWORD waited = WAIT_TIMEOUT;
    for (int i = 0; i < 600 && waited == WAIT_TIMEOUT; ++i) {  // up to 30 s on a busy machine
        // Looking again before every 50 ms wait also catches a window that is shown only for a
        // while.
        EnumWindows(findWindowOf, reinterpret_cast<LPARAM>(&search));
        waited = WaitForSingleObject(process.hProcess, 50);
    }
    if (waited == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(event);

    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the program kept running";
    // Exit codes are unsigned: 0xFFFFFFFF becomes -1 by the cast.
    EXPECT_EQ(static_cast<int>(exitCode), -1);
    EXPECT_FALSE(search.found) << "the program showed a window";
}

}  // namespace
}  // namespace pelmor
