// The settings file's place: the executable's folder first, %APPDATA%\Pelmor otherwise.
#include "platform/win32/settings_path.h"

#include <shlobj.h>
#include <windows.h>

#include <string>

#include "platform/win32/folder_flush.h"
#include "platform/win32/wide_text.h"

namespace pelmor::win32 {

namespace {

constexpr const wchar_t* kSettingsFileName = L"pelm.ini";
constexpr const wchar_t* kAppDataFolderName = L"Pelmor";

std::wstring join(const std::wstring& directory, const wchar_t* name) {
    return directory + L"\\" + name;
}

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring roamingAppData() {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                SHGFP_TYPE_CURRENT, path))) {
        return {};
    }
    return path;
}

}  // namespace

std::wstring executableDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // a long path: try again with room for it
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// The file tried is named as a save's temporary file (`.pelm.ini.` and six letters or digits),
// which the next start clears should a power cut leave it.
bool canCreateFilesIn(const std::wstring& directory) {
    const DWORD seed = GetCurrentProcessId() * 40503U + GetTickCount();
    for (DWORD attempt = 0; attempt < 16; ++attempt) {
        wchar_t suffix[16];
        wsprintfW(suffix, L"%06lX",
                  static_cast<unsigned long>((seed + attempt * 7919U) & 0xFFFFFF));
        const std::wstring probe =
            join(directory, (L"." + std::wstring(kSettingsFileName) + L"." + suffix).c_str());
        HANDLE file = CreateFileW(
            probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            flushFolder(directory);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    return false;
}

std::wstring settingsFilePath(const std::wstring& exeDirectory,
                              const std::function<std::wstring()>& appData) {
    const std::wstring besideExecutable = join(exeDirectory, kSettingsFileName);
    if (fileExists(besideExecutable) || canCreateFilesIn(exeDirectory)) {
        return besideExecutable;
    }
    const std::wstring userFolder = appData();
    if (userFolder.empty()) {
        return besideExecutable;
    }
    // A copy under Program Files: the user's own folder takes the file instead.
    const std::wstring folder = join(userFolder, kAppDataFolderName);
    // Already there is fine; a failure shows on saving. A new folder's name is flushed in its
    // parent: the saves flush the folder itself, which keeps the file but not the folder.
    if (CreateDirectoryW(folder.c_str(), nullptr)) {
        flushFolder(userFolder);
    }
    return join(folder, kSettingsFileName);
}

std::wstring settingsFilePath() {
    return settingsFilePath(executableDirectory(), roamingAppData);
}

}  // namespace pelmor::win32
