// The named mutex that marks a running copy of the program for other processes.
#pragma once

#include <optional>
#include <string>

namespace pelmor::win32 {

class InstanceMutex {
public:
    // Creates (or opens) the mutex with an inheritable handle, asking for initial ownership.
    // Empty when no handle was given, for instance because another kind of object already
    // bears the name. A second copy gets a handle too: the mutex never stops it from running.
    static std::optional<InstanceMutex> create(const std::string& name);

    // Gives up ownership; a copy that never owned the mutex is not told of the failure. The
    // handle stays open until the process ends.
    void release() const;

    void* handle() const { return handle_; }

private:
    explicit InstanceMutex(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace pelmor::win32
