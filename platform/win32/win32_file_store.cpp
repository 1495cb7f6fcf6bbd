// The settings file on Windows: read whole, replaced through a flushed temporary file.
#include "platform/win32/win32_file_store.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/win32/folder_flush.h"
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
    // Hands the handle over, to be closed by the caller.
    HANDLE release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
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

// A new, empty file beside `path` named ".<name>.<unique>", open for writing only by us from
// the moment it exists until it has taken the file's place: a starting copy, which opens a
// leftover without letting anyone write it, cannot open it meanwhile, and so never takes it.
// Reading and renaming stay shared, so that once it bears the file's name other copies read
// and replace it as usual.
HANDLE createTemporaryBeside(const std::wstring& path, std::wstring& temporaryPath) {
    const std::wstring stem = directoryOf(path) + L"\\" + temporaryPrefix(path);
    const DWORD seed = GetCurrentProcessId() * 7919U + GetTickCount();
    for (DWORD attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[16];
        wsprintfW(suffix, L"%06lX",
                  static_cast<unsigned long>((seed + attempt * 104729U) & 0xFFFFFF));
        temporaryPath = stem + suffix;
        HANDLE file = CreateFileW(temporaryPath.c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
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

// Writes and flushes the temporary file, which stays open; returns the reason on failure.
// `halfWay` runs when half of it is written.
template <typename HalfWay>
std::string fillTemporary(FileHandle& file, std::string_view bytes, HalfWay halfWay) {
    const std::size_t half = bytes.size() / 2;
    if (!writeAll(file.get(), bytes.substr(0, half))) {
        return failure("cannot write the temporary file", GetLastError());
    }
    halfWay();
    if (!writeAll(file.get(), bytes.substr(half))) {
        return failure("cannot write the temporary file", GetLastError());
    }
    if (!FlushFileBuffers(file.get())) {
        return failure("cannot flush the temporary file to the disk", GetLastError());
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

// Checks that the old file may be replaced, before anything is made: a save that stops later on
// then leaves nothing a start could take for a save cut short. Gives the old file's attributes,
// or INVALID_FILE_ATTRIBUTES when there is none yet.
std::string checkReplaceable(const std::wstring& target, DWORD& attributes) {
    attributes = GetFileAttributesW(target.c_str());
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

// What a process of this user reads of its token, or nothing.
std::vector<BYTE> tokenInformation(TOKEN_INFORMATION_CLASS kind) {
    std::vector<BYTE> information;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return information;
    }
    DWORD size = 0;
    GetTokenInformation(token, kind, nullptr, 0, &size);
    information.resize(size);
    if (size == 0 || !GetTokenInformation(token, kind, information.data(), size, &size)) {
        information.clear();
    }
    CloseHandle(token);
    return information;
}

// Whether the open file belongs to the user this program runs as: its owner is the user, or
// the owner the user's new files get (the Administrators group, for an elevated
// administrator), as for every file the program makes.
bool ownedByCurrentUser(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const std::vector<BYTE> user = tokenInformation(TokenUser);
    const std::vector<BYTE> newFilesOwner = tokenInformation(TokenOwner);
    const bool ours =
        owner != nullptr &&
        ((!user.empty() &&
          EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
         (!newFilesOwner.empty() &&
          EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(newFilesOwner.data())->Owner)));
    LocalFree(descriptor);
    return ours;
}

// Whether the volume that holds the open file keeps owners and access lists (NTFS does; FAT32,
// exFAT and many network shares do not). When it cannot be told, it is taken to keep them.
bool volumeKeepsOwners(HANDLE file) {
    DWORD flags = 0;
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
        return true;
    }
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

// Opens a file found beside the settings file to settle it, when mayTakeLeftover says so;
// nothing else is opened (a link is not followed). Nobody may write, rename or delete it while
// it is open: a save still writing it or about to rename it keeps it open for writing, so it is
// not opened at all then. It is opened for writing too, to flush it before it is put in place.
HANDLE openLeftover(const std::wstring& path) {
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) {
        return INVALID_HANDLE_VALUE;
    }
    LeftoverFacts facts;
    facts.onDisk = GetFileType(file.get()) == FILE_TYPE_DISK;
    facts.attributes = info.dwFileAttributes;
    facts.links = info.nNumberOfLinks;
    facts.volumeKeepsOwners = volumeKeepsOwners(file.get());
    facts.ownedByUser = facts.volumeKeepsOwners && ownedByCurrentUser(file.get());
    return mayTakeLeftover(facts) ? file.release() : INVALID_HANDLE_VALUE;
}

// Renames the open file, replacing what bears the new name (never a folder).
bool renameOpenFile(HANDLE file, const std::wstring& to) {
    const std::size_t nameBytes = to.size() * sizeof(wchar_t);
    std::vector<BYTE> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), to.data(), nameBytes);
    return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != FALSE;
}

// Marks the open file for deletion when its last handle closes.
bool deleteOpenFile(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

// Reads an open file whole, within the size limit.
FileStore::ReadResult readOpenFile(HANDLE file) {
    using Status = FileStore::Status;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return {Status::Failed, {}, "it is not a file on a disk"};
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        return {Status::Failed, {}, failure("cannot tell its size", GetLastError())};
    }
    FILETIME written{};
    GetFileTime(file, nullptr, nullptr, &written);
    if (static_cast<unsigned long long>(size.QuadPart) > kSettingsFileMaxBytes) {
        return {Status::Failed, {}, std::string(kSettingsFileTooLarge)};
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file, bytes.data() + filled, static_cast<DWORD>(bytes.size() - filled), &got,
                      nullptr)) {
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

// The name of the lock on saves of one file: the same for every spelling of its path that
// leads to the same folder, and within the length a name may have.
std::wstring savesLockName(const std::wstring& path) {
    std::wstring folder = directoryOf(path);
    FileHandle opened(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    wchar_t finalPath[MAX_PATH * 4];
    const DWORD length =
        opened.valid() ? GetFinalPathNameByHandleW(opened.get(), finalPath, MAX_PATH * 4, 0) : 0;
    if (length > 0 && length < MAX_PATH * 4) {
        folder.assign(finalPath, length);
    } else if (const DWORD full =
                   GetFullPathNameW(folder.c_str(), MAX_PATH * 4, finalPath, nullptr);
               full > 0 && full < MAX_PATH * 4) {
        folder.assign(finalPath, full);
    }
    std::wstring key = folder + L"\\" + fileNameOf(path);
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const wchar_t c : key) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ULL;
    }
    wchar_t name[64];
    wsprintfW(name, L"Local\\pelmor-saves-%08lX%08lX", static_cast<unsigned long>(hash >> 32),
              static_cast<unsigned long>(hash & 0xFFFFFFFF));
    return name;
}

// How long a copy waits for another to finish its save or its start before it goes on without
// the lock: far longer than either takes, short enough not to stall the program.
constexpr DWORD kSavesLockWaitMs = 2000;

}  // namespace

bool mayTakeLeftover(const LeftoverFacts& facts) {
    // Where files have no owners, anyone who can put a file there can replace pelm.ini anyway.
    return facts.onDisk && isPlainFile(facts.attributes) && facts.links == 1 &&
           (!facts.volumeKeepsOwners || facts.ownedByUser);
}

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
    return readOpenFile(file.get());
}

std::string Win32FileStore::replace(const std::string& path, std::string_view bytes) {
    newContentInPlace_ = false;
    const std::wstring target = toWide(path);
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (std::string refused = checkReplaceable(target, attributes); !refused.empty()) {
        return refused;
    }
    std::wstring temporary;
    FileHandle file(createTemporaryBeside(target, temporary));
    if (!file.valid()) {
        return failure("cannot create a temporary file", GetLastError());
    }
    std::string error = fillTemporary(file, bytes, [&] { halfWritten(temporary); });
    if (error.empty() && attributes != INVALID_FILE_ATTRIBUTES) {
        takeOverAttributes(target, attributes, temporary);
    }
    if (error.empty()) {
        beforeReplace(temporary);
        if (!renameOver(temporary, target)) {
            error = failure("cannot move the temporary file into place", GetLastError());
        }
    }
    // Deleted while still held, so no starting copy takes it meanwhile.
    if (!error.empty()) {
        deleteOpenFile(file.get());
    }
    return error;
}

Win32FileStore::~Win32FileStore() {
    letGoOfLeftovers();
    unlockSaves();
}

std::vector<FileStore::Leftover> Win32FileStore::leftovers(const std::string& path) {
    letGoOfLeftovers();
    const std::wstring target = toWide(path);
    const std::wstring folder = directoryOf(target);
    const std::wstring prefix = temporaryPrefix(target);
    std::vector<Leftover> found;
    const auto take = [this, &found](const std::wstring& file, Leftover::Kind kind) {
        const HANDLE opened = openLeftover(file);
        if (opened == INVALID_HANDLE_VALUE) {
            return;
        }
        const std::string name = toUtf8(file);
        found.push_back({name, kind, readOpenFile(opened)});
        held_.emplace(name, opened);
    };
    for (const std::wstring& file :
         plainFilesIn(folder, (prefix + L"*").c_str(),
                      [&prefix](const wchar_t* name) { return isTemporaryName(name, prefix); })) {
        take(file, Leftover::Kind::Temporary);
    }
    for (const std::wstring& file : plainFilesIn(
             folder, L"rf*.tmp", [](const wchar_t* name) { return isReplaceBackupName(name); })) {
        take(file, Leftover::Kind::Backup);
    }
    return found;
}

std::string Win32FileStore::restore(const std::string& leftover, const std::string& path) {
    newContentInPlace_ = false;
    const auto held = held_.find(leftover);
    if (held == held_.end()) {
        return "it is not held";
    }
    const std::wstring target = toWide(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return failure("a folder stands in the file's place", ERROR_DIRECTORY);
    }
    // On the disk before it bears the name, so that a power cut cannot leave an empty file.
    if (std::string error = flushToDisk(held->second); !error.empty()) {
        return error;
    }
    beforeReplace(toWide(leftover));
    if (!renameOpenFile(held->second, target)) {
        return failure("cannot move it", GetLastError());
    }
    CloseHandle(held->second);
    held_.erase(held);
    // A rename by handle is not written through as MoveFileExW's is.
    std::string error = flushFolderOf(target);
    newContentInPlace_ = !error.empty();
    return error;
}

void Win32FileStore::discard(const std::string& leftover) {
    const auto held = held_.find(leftover);
    if (held != held_.end()) {
        const bool deleted = deleteOpenFile(held->second);
        CloseHandle(held->second);  // the file goes with its last handle
        held_.erase(held);
        // Flushed, so that a power cut cannot bring it back for every start to find again.
        if (deleted) {
            flushFolderOf(toWide(leftover));
        }
    }
}

void Win32FileStore::letGoOfLeftovers() {
    for (const auto& [name, handle] : held_) {
        CloseHandle(handle);
    }
    held_.clear();
}

void Win32FileStore::lockSaves(const std::string& path) {
    unlockSaves();
    HANDLE lock = CreateMutexW(nullptr, FALSE, savesLockName(toWide(path)).c_str());
    if (lock == nullptr) {
        return;  // no lock to be had: the work goes on without
    }
    DWORD waited = WaitForSingleObject(lock, 0);
    if (waited == WAIT_TIMEOUT) {
        whileSavesLocked();
        waited = WaitForSingleObject(lock, kSavesLockWaitMs);
    }
    // Abandoned: a copy ended while it held the lock, and this one holds it now.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(lock);
        return;
    }
    savesLock_ = lock;
}

void Win32FileStore::unlockSaves() {
    if (savesLock_ != nullptr) {
        ReleaseMutex(savesLock_);
        CloseHandle(savesLock_);
        savesLock_ = nullptr;
    }
}

void Win32FileStore::halfWritten(const std::wstring&) {}

void Win32FileStore::beforeReplace(const std::wstring&) {}

void Win32FileStore::whileSavesLocked() {}

std::string Win32FileStore::flushFolderOf(const std::wstring& path) {
    return flushFolder(directoryOf(path));
}

std::string Win32FileStore::flushToDisk(void* file) {
    if (!FlushFileBuffers(file)) {
        return failure("cannot flush it to the disk", GetLastError());
    }
    return {};
}

}  // namespace pelmor::win32
