// Pelmor's Windows entry point: marks the running copy, runs the program, shows what escaped.
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "platform/win32/instance_mutex.h"
#include "platform/win32/win32_application.h"
#include "platform/win32/win32_file_store.h"
#include "platform/win32/win32_messages.h"
#include "res/texts.h"

using namespace pelmor;

#ifdef PELMOR_TEST_HOOKS
#include "app/test_hooks.h"
using ProgramFileStore = test_hooks::PausingFileStore;
#else
using ProgramFileStore = win32::Win32FileStore;
#endif

// What ends the program when an exception escapes everything (none should): a plain abort. The
// C++ library's default handler prints the exception's demangled type to a console the program
// does not have, and its demangler alone would be an eighth of the program's size.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx

// The command line and the other entry parameters are not read.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::optional<win32::InstanceMutex> mutex =
        win32::InstanceMutex::create(std::string(kInstanceMarkerName));
    if (!mutex) {
        win32::warningBeep();
        return -1;
    }
    try {
        ProgramFileStore files;
        win32::runApplication(files);
    } catch (const std::exception& error) {
        win32::showException(error);
    }
    mutex->release();
    return 0;
}
