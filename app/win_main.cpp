// Pelmor's Windows entry point: marks the running copy, runs the program, shows what escaped.
#include <windows.h>

#include <exception>
#include <optional>
#include <string>

#include "platform/win32/instance_mutex.h"
#include "platform/win32/win32_application.h"
#include "platform/win32/win32_messages.h"
#include "res/texts.h"

using namespace pelmor;

// The command line and the other entry parameters are not read.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::optional<win32::InstanceMutex> mutex =
        win32::InstanceMutex::create(std::string(kInstanceMarkerName));
    if (!mutex) {
        win32::warningBeep();
        return -1;
    }
    try {
        win32::runApplication();
    } catch (const std::exception& error) {
        win32::showException(error);
    }
    mutex->release();
    return 0;
}
