// The interposer: these functions take the place of the C library's in the explorer, record
// what they do below the root, and call the library's own.
#include "tests/crash/recorded_operations.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace pelmor::crash {

namespace {

namespace fs = std::filesystem;

// Finds the next definition of the name after this program's own. Calling the function by its
// plain name would come back to the wrapper below and never end.
template <typename Function>
Function* real(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

struct Open {
    // The path at the time of opening; a later rename does not change it, and `file` still tells
    // which file it is.
    std::string path;  // full path
    bool folder = false;
    // Stays 0 for a folder; files are numbered from 1.
    int file = 0;
};

struct State {
    std::string root;  // with a trailing "/"
    std::vector<Operation> operations;
    std::map<std::string, int> names;  // full paths of the files below the root
    // The last number given out, so a new file takes the one after it.
    int nextFile = 0;
};

// The wrappers serve the whole process, also while nothing is recorded; null makes `below` answer
// false, and they then only pass calls on.
State* recording = nullptr;
// Built on first use, so a call made during the start of the program finds a map ready.
std::map<int, Open>& openFiles() {
    static std::map<int, Open> open;
    return open;
}

std::string folderPath(int folder) {
    if (folder == AT_FDCWD) {
        return fs::current_path().string();
    }
    const auto found = openFiles().find(folder);
    return found == openFiles().end() ? std::string() : found->second.path;
}

// Works on the text alone: "/r/a/../b" becomes "/r/b", and symbolic links are not followed. A
// relative name under a descriptor that is not tracked stays relative, so it does not match an
// absolute root.
std::string fullPath(int folder, const char* name) {
    if (name[0] == '/') {
        return fs::path(name).lexically_normal().string();
    }
    return (fs::path(folderPath(folder)) / name).lexically_normal().string();
}

// The path below the root, or nothing when it is not below it.
bool below(const std::string& path, std::string& relative) {
    // The root's trailing "/" keeps "/tmp/ab/x" from passing as below "/tmp/a". `relative` is left
    // as it was when the answer is false.
    if (recording == nullptr || !path.starts_with(recording->root)) {
        return false;
    }
    relative = path.substr(recording->root.size());
    // Normalising keeps a trailing slash, so "sub/" is cut to "sub", and the root with its slash
    // becomes "".
    while (relative.ends_with('/')) {
        relative.pop_back();
    }
    return true;
}

// Needs a recording in progress; callers make sure of it by asking `below` first.
void record(Operation operation) {
    recording->operations.push_back(std::move(operation));
}

void noteOpened(int fd, const std::string& path, bool created) {
    std::string relative;
    // A failed open has no descriptor to follow.
    if (fd < 0 || !below(path, relative)) {
        return;
    }
    struct stat info {};
    Open open{path, ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode), 0};
    if (!open.folder) {
        if (created) {
            open.file = ++recording->nextFile;
            recording->names[path] = open.file;
            record({Operation::Kind::CreateFile, relative, {}, open.file, 0, {}});
        } else {
            // The number the file had in `before` or got when it was created, so that new writes
            // join its bytes in the model.
            open.file = recording->names[path];
        }
    }
    // Overwrites whatever an earlier use of the same descriptor number left.
    openFiles()[fd] = open;
}

bool exists(const std::string& path) {
    // A symbolic link counts as existing even when its target does not.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

int openFull(const std::string& path, int fd, int flags, bool existed) {
    // On Linux `O_TMPFILE` includes the bit of `O_DIRECTORY`, so all its bits are compared;
    // testing for any of them would also catch a plain open of a folder.
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        return fd;  // no name: nothing a cut could leave
    }
    noteOpened(fd, path, (flags & O_CREAT) != 0 && !existed);
    return fd;
}

void noteRenamed(const std::string& from, const std::string& to) {
    std::string relativeFrom;
    std::string relativeTo;
    if (below(from, relativeFrom) && below(to, relativeTo)) {
        const auto found = recording->names.find(from);
        // Folders are not in `names`, but their rename is recorded all the same.
        if (found != recording->names.end()) {
            recording->names[to] = found->second;
            recording->names.erase(found);
        }
        // Carries no file number: the model finds the file by its old name when it applies the
        // rename.
        record({Operation::Kind::Rename, relativeFrom, relativeTo, 0, 0, {}});
    }
}

void noteRemoved(const std::string& path) {
    std::string relative;
    if (below(path, relative)) {
        // Only the name goes. A descriptor still open keeps the file's number, and writes through
        // it are recorded under that.
        recording->names.erase(path);
        record({Operation::Kind::Remove, relative, {}, 0, 0, {}});
    }
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Disk readDisk(const std::string& root) {
    Disk disk;
    disk.folders.emplace_back();
    int next = 0;
    // The order of the walk is not specified, so a file's number may differ between two reads;
    // only the folders are sorted.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            disk.folders.push_back(relative);
        } else {
            disk.names[relative] = ++next;
            disk.files[next] = contentOf(entry.path());
        }
    }
    std::sort(disk.folders.begin(), disk.folders.end());
    return disk;
}

void writeDisk(const std::string& root, const Disk& disk) {
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directory(root);
    // Asks the real disk, so leaving out a folder also leaves out everything under it: without
    // "a", neither "a/b" nor "a/b/c" is made.
    const auto folderThere = [&](const std::string& relative) {
        const std::string parent = fs::path(relative).parent_path().string();
        return parent.empty() || fs::is_directory(fs::path(root) / parent);
    };
    std::vector<std::string> folders = disk.folders;
    // Puts a folder before those inside it, as "a" sorts before "a/b".
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) {
        if (!folder.empty() && folderThere(folder)) {
            fs::create_directory(fs::path(root) / folder);
            // Set explicitly, so the folder's mode does not depend on the process's umask.
            fs::permissions(fs::path(root) / folder, fs::perms::owner_all);
        }
    }
    for (const auto& [name, file] : disk.names) {
        if (folderThere(name)) {
            std::ofstream(fs::path(root) / name, std::ios::binary) << disk.files.at(file);
        }
    }
}

Recording::Recording(const std::string& root, const Disk& before) {
    // `root` has to come normalised and without a trailing slash, since it is compared as text
    // with the paths from `fullPath`.
    recording = new State{root + "/", {}, {}, 0};
    for (const auto& [name, file] : before.names) {
        recording->names[root + "/" + name] = file;
        // New files are numbered after those of `before`: with files 1 to 3 there, the first one
        // created gets 4, and no two share bytes.
        recording->nextFile = std::max(recording->nextFile, file);
    }
}

// Descriptors still open are forgotten, and the list that `operations` refers to goes too, so it
// has to be copied to outlive the recording.
Recording::~Recording() {
    delete recording;
    recording = nullptr;
    openFiles().clear();
}

const std::vector<Operation>& Recording::operations() const {
    return recording->operations;
}

}  // namespace pelmor::crash

using pelmor::crash::Operation;
using namespace pelmor::crash;

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // The mode is passed only with these flags; reading an argument that was not given is
    // undefined.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    const std::string full = fullPath(AT_FDCWD, path);
    // Asked before the real call, which may itself create the file and so hide that it is new.
    const bool existed = exists(full);
    return openFull(full, real<int(const char*, int, ...)>("open")(path, flags, mode), flags,
                    existed);
}

int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    // Resolved against the folder's descriptor, which must have been opened during the recording
    // unless it is `AT_FDCWD`.
    const std::string full = fullPath(folder, path);
    const bool existed = exists(full);
    return openFull(full,
                    real<int(int, const char*, int, ...)>("openat")(folder, path, flags, mode),
                    flags, existed);
}

int mkostemp(char* pattern, int flags) {
    const int fd = real<int(char*, int)>("mkostemp")(pattern, flags);
    // Comes after the real call, which writes the final name into `pattern`. The file is new
    // whenever the call succeeds.
    noteOpened(fd, fullPath(AT_FDCWD, pattern), true);
    return fd;
}

int mkstemp(char* pattern) {
    const int fd = real<int(char*)>("mkstemp")(pattern);
    noteOpened(fd, fullPath(AT_FDCWD, pattern), true);
    return fd;
}

int dup(int fd) {
    const int copy = real<int(int)>("dup")(fd);
    const auto found = openFiles().find(fd);
    if (copy >= 0 && found != openFiles().end()) {
        // Both descriptors share one file position, so `write` finds the right offset through
        // either.
        openFiles()[copy] = found->second;
    }
    return copy;
}

int close(int fd) {
    // Dropped before the real close, after which the number may be given to another file.
    openFiles().erase(fd);
    return real<int(int)>("close")(fd);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    const auto found = openFiles().find(fd);
    // Read before the write moves the position on. Descriptors that are not tracked, such as
    // pipes, are not asked.
    const off_t offset = found == openFiles().end() ? 0 : ::lseek(fd, 0, SEEK_CUR);
    const ssize_t written = real<ssize_t(int, const void*, size_t)>("write")(fd, bytes, size);
    std::string relative;
    // Only what was really written counts: if 600 of 1000 bytes go out at position 512, the record
    // has offset 512 and 600 bytes.
    if (written > 0 && found != openFiles().end() && below(found->second.path, relative)) {
        record({Operation::Kind::Write,
                relative,
                {},
                found->second.file,
                static_cast<std::size_t>(offset),
                std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(written))});
    }
    return written;
}

// For a tracked descriptor this only adds a barrier to the list and reports success.
int fsync(int fd) {
    const auto found = openFiles().find(fd);
    std::string relative;
    if (found == openFiles().end() || !below(found->second.path, relative)) {
        return real<int(int)>("fsync")(fd);
    }
    record({found->second.folder ? Operation::Kind::SyncFolder : Operation::Kind::SyncFile,
            relative,
            {},
            found->second.file,
            0,
            {}});
    return 0;
}

int mkdir(const char* path, mode_t mode) {
    const int result = real<int(const char*, mode_t)>("mkdir")(path, mode);
    std::string relative;
    // A folder that was there already makes the real call fail, and nothing is recorded.
    if (result == 0 && below(fullPath(AT_FDCWD, path), relative)) {
        record({Operation::Kind::MakeFolder, relative, {}, 0, 0, {}});
    }
    return result;
}

int rename(const char* from, const char* to) {
    const int result = real<int(const char*, const char*)>("rename")(from, to);
    if (result == 0) {
        noteRenamed(fullPath(AT_FDCWD, from), fullPath(AT_FDCWD, to));
    }
    return result;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    const std::string fullFrom = fullPath(fromFolder, from);
    const std::string fullTo = fullPath(toFolder, to);
    const int result =
        real<int(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
    if (result == 0) {
        noteRenamed(fullFrom, fullTo);
    }
    return result;
}

int unlink(const char* path) {
    const std::string full = fullPath(AT_FDCWD, path);
    const int result = real<int(const char*)>("unlink")(path);
    if (result == 0) {
        noteRemoved(full);
    }
    return result;
}

int unlinkat(int folder, const char* path, int flags) {
    const std::string full = fullPath(folder, path);
    const int result = real<int(int, const char*, int)>("unlinkat")(folder, path, flags);
    // Removing a folder is not recorded; `Remove` in the model erases only the name of a file.
    if (result == 0 && (flags & AT_REMOVEDIR) == 0) {
        noteRemoved(full);
    }
    return result;
}

}  // extern "C"
