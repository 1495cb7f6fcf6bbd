// Runs one event handler so that an exception it throws is shown and the program runs on.
#pragma once

#include <exception>

#include "platform/win32/win32_messages.h"

namespace pelmor::win32 {

// Exceptions must not unwind through the system's window procedures: each handler that a
// message runs goes through here.
template <class Handler>
void runGuarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showException(error);
    }
}

}  // namespace pelmor::win32
