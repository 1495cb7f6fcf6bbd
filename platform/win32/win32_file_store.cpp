// The settings file on Windows: read whole, replaced through a flushed temporary file.
#include "platform/win32/win32_file_store.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace pelmor::win32 {

namespace {

// Closes a file handle when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Returns false when closing reports an error (the last chance to hear of a failed write).
    bool close() {
        const bool ok = !valid() || CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE handle_;
};

std::string failure(const char* step, DWORD error) {
    return std::string(step) + ": " + systemErrorText(error);
}

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::wstring directoryOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"." : path.substr(0, separator);
}

std::wstring fileNameOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

constexpr std::size_t kTemporarySuffixLength = 6;

// ".<name>." before the six-character suffix of a temporary file.
std::wstring temporaryPrefix(const std::wstring& path) {
    return L"." + fileNameOf(path) + L".";
}

bool isTemporaryName(const std::wstring& name, const std::wstring& prefix) {
    if (name.size() != prefix.size() + kTemporarySuffixLength || name.rfind(prefix, 0) != 0) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (!IsCharAlphaNumericW(name[i]) || name[i] > L'z') {
            return false;
        }
    }
    return true;
}

// A new, empty file beside `path` named ".<name>.<unique>", opened for writing only by us.
HANDLE createTemporaryBeside(const std::wstring& path, std::wstring& temporaryPath) {
    const std::wstring stem = directoryOf(path) + L"\\" + temporaryPrefix(path);
    const DWORD seed = GetCurrentProcessId() * 7919U + GetTickCount();
    for (DWORD attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[16];
        wsprintfW(suffix, L"%06lX",
                  static_cast<unsigned long>((seed + attempt * 104729U) & 0xFFFFFF));
        temporaryPath = stem + suffix;
        HANDLE file = CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Writes and flushes the temporary file; returns the reason on failure.
std::string fillTemporary(FileHandle& file, std::string_view bytes) {
    if (!writeAll(file.get(), bytes)) {
        return failure("cannot write the temporary file", GetLastError());
    }
    if (!FlushFileBuffers(file.get())) {
        return failure("cannot flush the temporary file to the disk", GetLastError());
    }
    if (!file.close()) {
        return failure("cannot close the temporary file", GetLastError());
    }
    return {};
}

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Why `path` could not be deleted now (ERROR_SUCCESS when it could), without deleting it.
DWORD deletionRefusal(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    CloseHandle(file);
    return ERROR_SUCCESS;
}

// Puts the complete temporary file in the place of `target`.
std::string moveIntoPlace(const std::wstring& temporary, const std::wstring& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!MoveFileExW(temporary.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return failure("cannot move the temporary file into place", GetLastError());
        }
        return {};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return failure("a folder stands in the file's place", ERROR_DIRECTORY);
    }
    // A read-only file is one the user wants left alone.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return failure("the file is read-only", ERROR_ACCESS_DENIED);
    }
    // Asked first, so that a file another program holds open fails here, cleanly, rather than
    // halfway through the replacement.
    const DWORD inUse = deletionRefusal(target);
    if (inUse != ERROR_SUCCESS) {
        return failure("the old file cannot be replaced now", inUse);
    }
    // ReplaceFileW keeps these on Windows, but not every implementation of it does.
    const DWORD kept = attributes & kKeptAttributes;
    SetFileAttributesW(temporary.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
    if (!ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                      nullptr, nullptr)) {
        return failure("cannot replace the old file", GetLastError());
    }
    return {};
}

}  // namespace

FileStore::ReadResult Win32FileStore::read(const std::string& path) {
    FileHandle file(CreateFileW(toWide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (isMissing(error)) {
            return {Status::Missing, {}, {}};
        }
        return {Status::Failed, {}, failure("cannot open it", error)};
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        return {Status::Failed, {}, "it is not a file on a disk"};
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        return {Status::Failed, {}, failure("cannot tell its size", GetLastError())};
    }
    if (static_cast<unsigned long long>(size.QuadPart) > kSettingsFileMaxBytes) {
        return {Status::Failed, {}, std::string(kSettingsFileTooLarge)};
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + filled, static_cast<DWORD>(bytes.size() - filled),
                      &got, nullptr)) {
            return {Status::Failed, {}, failure("cannot read it", GetLastError())};
        }
        if (got == 0) {
            break;  // shortened meanwhile: what is there is the file
        }
        filled += got;
    }
    bytes.resize(filled);
    return {Status::Ok, std::move(bytes), {}};
}

std::string Win32FileStore::replace(const std::string& path, std::string_view bytes) {
    const std::wstring target = toWide(path);
    std::wstring temporary;
    FileHandle file(createTemporaryBeside(target, temporary));
    if (!file.valid()) {
        return failure("cannot create a temporary file", GetLastError());
    }
    std::string error = fillTemporary(file, bytes);
    if (error.empty()) {
        beforeReplace(temporary);
        error = moveIntoPlace(temporary, target);
    }
    if (!error.empty()) {
        file.close();
        DeleteFileW(temporary.c_str());
    }
    return error;
}

void Win32FileStore::removeStaleTemporaries(const std::string& path) {
    const std::wstring target = toWide(path);
    const std::wstring folder = directoryOf(target);
    const std::wstring prefix = temporaryPrefix(target);
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\" + prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                               FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
        if ((found.dwFileAttributes & notPlain) == 0 && isTemporaryName(found.cFileName, prefix)) {
            DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void Win32FileStore::beforeReplace(const std::wstring&) {}

}  // namespace pelmor::win32
