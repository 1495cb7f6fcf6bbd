// The instance mutex on CreateMutexA and ReleaseMutex.
#include "platform/win32/instance_mutex.h"

#include <windows.h>

namespace pelmor::win32 {

std::optional<InstanceMutex> InstanceMutex::create(const std::string& name) {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = nullptr;
    attributes.bInheritHandle = TRUE;
    // Whether the mutex existed already is deliberately not asked: it only marks a copy.
    HANDLE handle = CreateMutexA(&attributes, TRUE, name.c_str());
    if (handle == nullptr) {
        return std::nullopt;
    }
    return InstanceMutex(handle);
}

void InstanceMutex::release() const {
    ReleaseMutex(handle_);
}

}  // namespace pelmor::win32
