// FlushFileBuffers on a folder's handle.
#include "platform/win32/folder_flush.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace pelmor::win32 {

std::string flushFolder(const std::wstring& folder) {
    const HANDLE handle = CreateFileW(folder.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return "cannot open the folder to flush it: " + systemErrorText(GetLastError());
    }
    const bool flushed = FlushFileBuffers(handle) != FALSE;
    const DWORD error = GetLastError();
    CloseHandle(handle);
    // A file system that cannot flush a folder has nothing more to do for it.
    if (flushed || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) {
        return {};
    }
    return "cannot flush the folder: " + systemErrorText(error);
}

}  // namespace pelmor::win32
