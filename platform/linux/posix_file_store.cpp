// Whole-file reads and crash-safe replacement of files on a POSIX file system.
#include "platform/linux/posix_file_store.h"

#include "platform/linux/file_descriptor.h"
#include "platform/linux/folder_sync.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace pelmor {

namespace {

constexpr int kMaxLinkHops = 40;                   // as many as the kernel follows in one path
constexpr std::size_t kTemporarySuffixLength = 6;  // the XXXXXX of mkostemp

std::string errorText(int error) {
    return std::system_category().message(error);
}

std::string failure(std::string_view step, int error) {
    return std::string(step) + ": " + errorText(error);
}

FileStore::ReadResult failed(std::string reason) {
    return {FileStore::Status::Failed, {}, std::move(reason)};
}

FileStore::ReadResult cannotOpen(int error) {
    if (error == ENOENT) {
        return {FileStore::Status::Missing, {}, {}};
    }
    return failed(errorText(error));
}

std::string notRegularReason(mode_t mode) {
    if (S_ISDIR(mode)) {
        return errorText(EISDIR);
    }
    const char* kind = S_ISFIFO(mode)   ? "a named pipe (FIFO)"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a special file";
    return std::string("Is ") + kind + ", not a regular file";
}

std::int64_t modifiedTime(const struct stat& info) {
    return std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }

    void keep() { path_.clear(); }

private:
    std::string path_;
};

// The directory part with its trailing slash, or "" for a bare file name.
std::string directoryPrefix(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder to open for the names in it: "." for a bare file name.
std::string folderOf(const std::string& path) {
    const std::string directory = directoryPrefix(path);
    return directory.empty() ? std::string(".") : directory;
}

std::string fileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporaryPrefix(const std::string& path) {
    return "." + fileName(path) + ".";
}

bool isAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Exactly what mkostemp makes of the prefix: six letters or digits after it.
bool isTemporaryName(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + kTemporarySuffixLength && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       isAsciiAlphanumeric);
}

struct LinkEnd {
    std::string path;  // empty when the chain cannot be followed
    int error = 0;
};

// The path a chain of symbolic links ends at, whether or not a file exists there yet: a
// settings file kept elsewhere through a link (with other dotfiles, say) stays a link, and
// the file it points to is what gets written, even before it first exists.
LinkEnd followLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return {std::move(path), 0};
        }
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(path, error).string();
        if (error) {
            return {{}, error.value()};
        }
        path = target.starts_with('/') ? target : directoryPrefix(path) + target;
    }
    return {{}, ELOOP};
}

// Reads to the end, but never more than one byte past the limit: enough to tell that the
// file is too large, even when it grows while it is read.
FileStore::ReadResult readUpToLimit(int fd, off_t size) {
    if (static_cast<std::uintmax_t>(size) > kSettingsFileMaxBytes) {
        return failed(std::string(kSettingsFileTooLarge));
    }
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');  // + 1 to meet the end
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > kSettingsFileMaxBytes) {
                return failed(std::string(kSettingsFileTooLarge));
            }
            bytes.resize(std::min(used * 2, kSettingsFileMaxBytes + 1));
        }
        const ssize_t count = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failed(errorText(errno));
        }
        if (count == 0) {
            break;
        }
        used += static_cast<std::size_t>(count);
    }
    bytes.resize(used);
    return {FileStore::Status::Ok, std::move(bytes), {}};
}

// Returns 0 or the error; short writes and interruptions are carried on.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// The names in the directory that look like our temporary files.
std::vector<std::string> temporaryNamesIn(int directoryFd, const std::string& prefix) {
    std::vector<std::string> names;
    const int listFd = ::dup(directoryFd);
    DIR* list = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (list == nullptr) {
        if (listFd >= 0) {
            ::close(listFd);
        }
        return names;
    }
    while (const dirent* entry = ::readdir(list)) {
        if (isTemporaryName(entry->d_name, prefix)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(list);
    return names;
}

bool isRegularFileOfOurs(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

// Whether `name` in the folder still names the file that `opened` describes.
bool stillNamed(int directoryFd, const std::string& name, const struct stat& opened) {
    struct stat now {};
    return ::fstatat(directoryFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           sameFile(now, opened);
}

// Only what a killed replace leaves: a regular file of this user with no other name (a hard
// link named like a temporary file is someone's file, not debris).
bool couldBeOurLeftover(const struct stat& info) {
    return isRegularFileOfOurs(info) && info.st_nlink == 1;
}

// Opens and locks a temporary file if it could be the debris of a killed replace and no replace
// holds it (a running replace locks its temporary file before it writes a byte, and holds it
// until it is written); -1 otherwise. A link is never followed and nothing but such a file is
// ever opened. It is opened for reading, and for writing too where the file system grants an
// exclusive lock only to a writer (NFS).
FileDescriptor lockIfStale(int directoryFd, const std::string& name, struct stat& opened) {
    struct stat seen {};
    if (::fstatat(directoryFd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
        !couldBeOurLeftover(seen)) {
        return FileDescriptor(-1);
    }
    for (const int access : {O_RDONLY, O_RDWR}) {
        FileDescriptor file(::openat(directoryFd, name.c_str(),
                                     access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !sameFile(seen, opened) ||
            !couldBeOurLeftover(opened)) {
            return FileDescriptor(-1);
        }
        if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            return stillNamed(directoryFd, name, opened) ? std::move(file) : FileDescriptor(-1);
        }
        if (errno == EWOULDBLOCK) {
            return FileDescriptor(-1);  // a running replace holds it
        }
    }
    return FileDescriptor(-1);
}

// The folder a file is in, opened to work on the names in it.
FileDescriptor openFolderOf(const std::string& path) {
    return FileDescriptor(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A new temporary file, open for writing and locked through that same descriptor (network file
// systems refuse writes through a second descriptor of a locked file).
struct LockedTemporary {
    std::string path;
    FileDescriptor file{-1};
    int error = 0;  // when it could not be made
};

// How often a name is tried whose empty file a starting copy took for debris.
constexpr int kTemporaryAttempts = 100;

// Creates an empty temporary file `<stem>XXXXXX` and locks it before a byte is written.
// Between the creation and the lock a copy of the program that is starting may find the empty
// file unlocked and delete it as the debris of a killed save; then the lock fails or the name
// is gone, and another name is taken. Once locked and still named, no starting copy touches
// it. Where locks are not supported, no starting copy can lock it either, so it is never
// removed.
template <typename Created>
LockedTemporary createLockedTemporary(const std::string& stem, Created created) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        std::string path = stem + "XXXXXX";
        FileDescriptor file(::mkostemp(path.data(), O_CLOEXEC));
        struct stat written {};
        if (file.get() < 0 || ::fstat(file.get(), &written) != 0) {
            return {{}, FileDescriptor(-1), errno};
        }
        created(path);
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            continue;  // a starting copy holds it, and deletes it
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || !sameFile(written, named)) {
            continue;  // deleted before it was locked
        }
        return {std::move(path), std::move(file), 0};
    }
    return {{}, FileDescriptor(-1), EEXIST};
}

// How long a copy waits for another to finish its save or its start before it goes on
// without the lock: far longer than either takes, short enough not to stall the program.
constexpr auto kSavesLockWait = std::chrono::seconds(2);
constexpr auto kSavesLockPoll = std::chrono::milliseconds(5);

// The lock file beside the file: `.<name>.lock`, which no temporary file's name can match.
std::string savesLockPath(const std::string& path) {
    return directoryPrefix(path) + temporaryPrefix(path) + "lock";
}

// Puts `from` in place of `to`, both in the folder `folder` (AT_FDCWD for paths). Some FAT
// drivers through FUSE (fusefat 0.3) refuse to rename over a file with EEXIST: there the old
// file is removed first. A cut between the two leaves the complete new copy under its own
// name, which the next start takes as a leftover. 0 or the error.
int replaceFile(int folder, const char* from, const char* to) {
    if (::renameat(folder, from, folder, to) == 0) {
        return 0;
    }
    if (errno != EEXIST) {
        return errno;
    }
    if (::unlinkat(folder, to, 0) != 0 && errno != ENOENT) {
        return errno;
    }
    return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

}  // namespace

FileStore::ReadResult PosixFileStore::read(const std::string& path) {
    // Look before opening, then check what was opened: the name may change in between.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return cannotOpen(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return failed(notRegularReason(info.st_mode));
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return cannotOpen(errno);
    }
    FileDescriptor file(fd);
    if (::fstat(file.get(), &info) != 0) {
        return failed(errorText(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return failed(notRegularReason(info.st_mode));
    }
    ReadResult result = readUpToLimit(file.get(), info.st_size);
    result.modified = modifiedTime(info);
    return result;
}

std::string PosixFileStore::replace(const std::string& linkOrPath, std::string_view bytes) {
    newContentInPlace_ = false;
    const LinkEnd end = followLinks(linkOrPath);
    if (end.error != 0) {
        return failure("cannot follow the link " + linkOrPath, end.error);
    }
    const std::string& path = end.path;

    // A replaced file keeps its permissions; a new one is readable by all, writable by its
    // owner. Anything but a regular file (a device node above all) is never replaced.
    mode_t mode = 0644;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return notRegularReason(info.st_mode);
        }
        mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failure("cannot look at " + path, errno);
    }

    const std::string directory = directoryPrefix(path);
    LockedTemporary locked = createLockedTemporary(
        directory + temporaryPrefix(path),
        [this](const std::string& temporaryPath) { afterCreate(temporaryPath); });
    if (locked.error != 0) {
        return failure("cannot create a temporary file", locked.error);
    }
    const std::string& temporaryPath = locked.path;
    FileDescriptor& file = locked.file;
    // Declared after the descriptor, so that a failed replace removes the file while still
    // holding its lock.
    TemporaryFile temporary(temporaryPath);

    // A file system that keeps no permissions (FAT through some FUSE drivers) cannot take them:
    // the new file then has what every file there has.
    if (::fchmod(file.get(), mode) != 0 && errno != ENOSYS && errno != EOPNOTSUPP) {
        return failure("cannot set the temporary file's permissions", errno);
    }
    if (const int error = writeAll(file.get(), bytes); error != 0) {
        return failure("cannot write the temporary file", error);
    }
    if (::fsync(file.get()) != 0) {
        return failure("cannot sync the temporary file", errno);
    }
    // Closed before the rename, so that whoever watches the file sees one write: the rename.
    // That ends its lock too; from here to the rename, the lock on saves keeps starting copies
    // away.
    if (const int error = file.close(); error != 0) {
        return failure("cannot close the temporary file", error);
    }

    beforeRename(temporaryPath);
    if (const int error = replaceFile(AT_FDCWD, temporaryPath.c_str(), path.c_str());
        error != 0) {
        return failure("cannot rename the temporary file over the old one", error);
    }
    temporary.keep();
    std::string error = syncDirectory(folderOf(path));
    newContentInPlace_ = !error.empty();
    return error;
}

std::vector<FileStore::Leftover> PosixFileStore::leftovers(const std::string& linkOrPath) {
    held_.clear();
    std::vector<Leftover> found;
    const LinkEnd end = followLinks(linkOrPath);
    if (end.error != 0) {
        return found;
    }
    const FileDescriptor folder = openFolderOf(end.path);
    if (folder.get() < 0) {
        return found;
    }
    for (const std::string& name : temporaryNamesIn(folder.get(), temporaryPrefix(end.path))) {
        struct stat opened {};
        FileDescriptor file = lockIfStale(folder.get(), name, opened);
        FileDescriptor heldFolder(file.get() < 0 ? -1 : ::dup(folder.get()));
        if (heldFolder.get() < 0) {
            continue;
        }
        const std::string path = directoryPrefix(end.path) + name;
        ReadResult content = readUpToLimit(file.get(), opened.st_size);
        content.modified = modifiedTime(opened);
        found.push_back({path, Leftover::Kind::Temporary, std::move(content)});
        held_.emplace(path, HeldLeftover{std::move(heldFolder), name, std::move(file), opened});
    }
    return found;
}

PosixFileStore::HeldLeftover* PosixFileStore::heldStill(const std::string& leftover) {
    const auto found = held_.find(leftover);
    if (found == held_.end()) {
        return nullptr;
    }
    HeldLeftover& held = found->second;
    return stillNamed(held.folder.get(), held.name, held.opened) ? &held : nullptr;
}

std::string PosixFileStore::restore(const std::string& leftover, const std::string& linkOrPath) {
    newContentInPlace_ = false;
    const HeldLeftover* held = heldStill(leftover);
    if (held == nullptr) {
        return "it is no longer the file that was read";
    }
    const LinkEnd end = followLinks(linkOrPath);
    if (end.error != 0) {
        return failure("cannot follow the link " + linkOrPath, end.error);
    }
    struct stat info {};
    if (::lstat(end.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return notRegularReason(info.st_mode);
    }
    // On the disk before it bears the name: a file system that does not order the rename after
    // the data could otherwise leave an empty file after a power cut.
    if (std::string error = syncFile(held->file.get()); !error.empty()) {
        return error;
    }
    beforeRename(leftover);
    // The leftover lies in the folder of the link's end, so the file's own name is enough.
    if (const int error = replaceFile(held->folder.get(), held->name.c_str(),
                                      fileName(end.path).c_str());
        error != 0) {
        return failure("cannot rename it", error);
    }
    held_.erase(leftover);
    const std::string error = syncDirectory(folderOf(end.path));
    newContentInPlace_ = !error.empty();
    return error;
}

void PosixFileStore::discard(const std::string& leftover) {
    // Synced, so that a power cut cannot bring it back for every start to find again.
    if (const HeldLeftover* held = heldStill(leftover);
        held != nullptr && ::unlinkat(held->folder.get(), held->name.c_str(), 0) == 0) {
        syncDirectory(folderOf(leftover));
    }
    held_.erase(leftover);
}

void PosixFileStore::letGoOfLeftovers() {
    held_.clear();
}

void PosixFileStore::lockSaves(const std::string& linkOrPath) {
    savesLock_ = FileDescriptor(-1);
    const LinkEnd end = followLinks(linkOrPath);
    if (end.error != 0) {
        return;
    }
    // Opened for writing, as NFS grants an exclusive lock only to a writer.
    FileDescriptor lock(::open(savesLockPath(end.path).c_str(),
                               O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                               0600));
    struct stat info {};
    if (lock.get() < 0 || ::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kSavesLockWait;
    bool waited = false;
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            return;  // no lock to be had: the work goes on without
        }
        if (!std::exchange(waited, true)) {
            whileSavesLocked();
        }
        std::this_thread::sleep_for(kSavesLockPoll);
    }
    savesLock_ = std::move(lock);
}

void PosixFileStore::unlockSaves() {
    savesLock_ = FileDescriptor(-1);
}

void PosixFileStore::afterCreate(const std::string& /*temporaryPath*/) {}

void PosixFileStore::whileSavesLocked() {}

std::string PosixFileStore::syncFile(int fd) {
    if (::fsync(fd) != 0) {
        return failure("cannot flush it to the disk", errno);
    }
    return {};
}

void PosixFileStore::beforeRename(const std::string& /*temporaryPath*/) {}

std::string PosixFileStore::syncDirectory(const std::string& directory) {
    return syncFolder(directory);
}

}  // namespace pelmor
