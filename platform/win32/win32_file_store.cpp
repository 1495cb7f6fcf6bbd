// The settings file on Windows: read whole, replaced through a flushed temporary file.
#include "platform/win32/win32_file_store.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_messages.h"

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

// For tests only: with PELMOR_TEST_SAVE_PAUSE set to the name of a step of a save, the save
// stops there for good, once it has said so on standard error, so that a test can end the
// program at that very moment. Nothing but the tests sets the variable.
void pauseHereWhenTesting(const wchar_t* step, const std::wstring& temporary) {
    wchar_t wanted[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"PELMOR_TEST_SAVE_PAUSE", wanted, 16);
    if (length == 0 || length >= 16 || lstrcmpW(wanted, step) != 0) {
        return;
    }
    reportProblem("test pause: " + toUtf8(step) + " " + toUtf8(temporary));
    Sleep(INFINITE);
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
std::string fillTemporary(FileHandle& file, const std::wstring& path, std::string_view bytes) {
    const std::size_t half = bytes.size() / 2;
    if (!writeAll(file.get(), bytes.substr(0, half))) {
        return failure("cannot write the temporary file", GetLastError());
    }
    pauseHereWhenTesting(L"writing", path);
    if (!writeAll(file.get(), bytes.substr(half))) {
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

// Gives the temporary file what the old file has beyond its content: the attributes a user
// sets, and the permissions where they can be read.
void takeOverAttributes(const std::wstring& target, DWORD attributes,
                        const std::wstring& temporary) {
    const DWORD kept = attributes & kKeptAttributes;
    SetFileAttributesW(temporary.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
    DWORD size = 0;
    GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> descriptor(size);
    if (size != 0 && GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                                      size, &size)) {
        SetFileSecurityW(temporary.c_str(), DACL_SECURITY_INFORMATION, descriptor.data());
    }
}

// Checks that the old file may be replaced, and readies the temporary file to take its place.
std::string prepareToReplace(const std::wstring& target, const std::wstring& temporary) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {};  // nothing there yet
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return failure("a folder stands in the file's place", ERROR_DIRECTORY);
    }
    // A read-only file is one the user wants left alone.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return failure("the file is read-only", ERROR_ACCESS_DENIED);
    }
    // Asked first, so that a file another program holds open fails here, cleanly.
    const DWORD inUse = deletionRefusal(target);
    if (inUse != ERROR_SUCCESS) {
        return failure("the old file cannot be replaced now", inUse);
    }
    takeOverAttributes(target, attributes, temporary);
    return {};
}

// One rename that replaces the old file: at every moment the name holds the old file or the
// new one. (ReplaceFileW moves the old file aside first, and a crash in between leaves none.)
bool renameOver(const std::wstring& from, const std::wstring& to) {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// Whether a file found beside the settings file is a plain one, which may be replaced or
// deleted: never a folder, a link or a file the user made read-only.
bool isPlainFile(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                          FILE_ATTRIBUTE_READONLY)) == 0;
}

// "rf<1 to 4 hex digits>.tmp": the backup that Wine's ReplaceFileW puts the old file in.
bool isReplaceBackupName(std::wstring_view name) {
    constexpr std::size_t kFixed = std::wstring_view(L"rf.tmp").size();
    if (name.size() <= kFixed || name.size() > kFixed + 4) {
        return false;
    }
    const std::wstring_view digits = name.substr(2, name.size() - kFixed);
    const auto isHexDigit = [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    };
    return CompareStringOrdinal(name.data(), 2, L"rf", 2, TRUE) == CSTR_EQUAL &&
           CompareStringOrdinal(name.data() + name.size() - 4, 4, L".tmp", 4, TRUE) == CSTR_EQUAL &&
           std::all_of(digits.begin(), digits.end(), isHexDigit);
}

// The plain files in `folder` whose names match `pattern` and `wanted`.
template <typename Wanted>
std::vector<std::wstring> plainFilesIn(const std::wstring& folder, const wchar_t* pattern,
                                       Wanted wanted) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if (isPlainFile(found.dwFileAttributes) && wanted(found.cFileName)) {
            names.push_back(folder + L"\\" + found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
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
    FILETIME written{};
    GetFileTime(file.get(), nullptr, nullptr, &written);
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
    const auto modified = (std::int64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
    return {Status::Ok, std::move(bytes), {}, modified};
}

std::string Win32FileStore::replace(const std::string& path, std::string_view bytes) {
    const std::wstring target = toWide(path);
    std::wstring temporary;
    FileHandle file(createTemporaryBeside(target, temporary));
    if (!file.valid()) {
        return failure("cannot create a temporary file", GetLastError());
    }
    std::string error = fillTemporary(file, temporary, bytes);
    if (error.empty()) {
        error = prepareToReplace(target, temporary);
    }
    if (error.empty()) {
        beforeReplace(temporary);
        pauseHereWhenTesting(L"replacing", temporary);
        if (!renameOver(temporary, target)) {
            error = failure("cannot move the temporary file into place", GetLastError());
        }
    }
    if (!error.empty()) {
        file.close();
        DeleteFileW(temporary.c_str());
    }
    return error;
}

std::vector<FileStore::Leftover> Win32FileStore::leftovers(const std::string& path) {
    const std::wstring target = toWide(path);
    const std::wstring folder = directoryOf(target);
    const std::wstring prefix = temporaryPrefix(target);
    std::vector<Leftover> found;
    for (const std::wstring& file :
         plainFilesIn(folder, (prefix + L"*").c_str(),
                      [&prefix](const wchar_t* name) { return isTemporaryName(name, prefix); })) {
        found.push_back({toUtf8(file), Leftover::Kind::Temporary});
    }
    for (const std::wstring& file : plainFilesIn(
             folder, L"rf*.tmp", [](const wchar_t* name) { return isReplaceBackupName(name); })) {
        found.push_back({toUtf8(file), Leftover::Kind::Backup});
    }
    return found;
}

std::string Win32FileStore::restore(const std::string& leftover, const std::string& path) {
    if (!renameOver(toWide(leftover), toWide(path))) {
        return failure("cannot move it", GetLastError());
    }
    return {};
}

void Win32FileStore::discard(const std::string& leftover) {
    const std::wstring file = toWide(leftover);
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && isPlainFile(attributes)) {
        DeleteFileW(file.c_str());
    }
}

void Win32FileStore::beforeReplace(const std::wstring&) {}

}  // namespace pelmor::win32
