// Whole-file reads and crash-safe replacement of files on a POSIX file system.
#include "platform/linux/posix_file_store.h"

#include "platform/linux/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

namespace pelmor {

namespace {

std::string errorText(int error) {
    return std::system_category().message(error);
}

std::string failure(std::string_view step, int error) {
    return std::string(step) + ": " + errorText(error);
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

std::string fileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A replaced file keeps its permissions; a new one is readable by all, writable by its owner.
mode_t modeFor(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        return status.st_mode & 07777;
    }
    return 0644;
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

// Makes the rename itself durable. File systems that cannot sync a directory say EINVAL;
// there is nothing more to do on those.
std::string syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return failure("cannot open the directory to sync it", errno);
    }
    FileDescriptor dir(fd);
    if (::fsync(dir.get()) != 0 && errno != EINVAL) {
        return failure("cannot sync the directory", errno);
    }
    return {};
}

// A settings file that is a symbolic link (kept with other dotfiles, say) stays one: the new
// content replaces the file it points to.
std::string fileBehindLinks(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

}  // namespace

FileStore::ReadResult PosixFileStore::read(const std::string& path) {
    ReadResult result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        result.status = error == ENOENT ? Status::Missing : Status::Failed;
        result.error = error == ENOENT ? std::string() : errorText(error);
        return result;
    }
    FileDescriptor file(fd);
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.status = Status::Failed;
            result.error = errorText(errno);
            result.bytes.clear();
            return result;
        }
        if (count == 0) {
            break;
        }
        result.bytes.append(buffer, static_cast<std::size_t>(count));
    }
    result.status = Status::Ok;
    return result;
}

std::string PosixFileStore::replace(const std::string& linkOrPath, std::string_view bytes) {
    const std::string path = fileBehindLinks(linkOrPath);
    const std::string directory = directoryPrefix(path);
    std::string temporaryPath = directory + "." + fileName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (fd < 0) {
        return failure("cannot create a temporary file", errno);
    }
    TemporaryFile temporary(temporaryPath);
    FileDescriptor file(fd);

    if (::fchmod(file.get(), modeFor(path)) != 0) {
        return failure("cannot set the temporary file's permissions", errno);
    }
    if (const int error = writeAll(file.get(), bytes); error != 0) {
        return failure("cannot write the temporary file", error);
    }
    if (::fsync(file.get()) != 0) {
        return failure("cannot sync the temporary file", errno);
    }
    if (const int error = file.close(); error != 0) {
        return failure("cannot close the temporary file", error);
    }

    beforeRename(temporaryPath);
    if (::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        return failure("cannot rename the temporary file over the old one", errno);
    }
    temporary.keep();
    return syncDirectory(directory.empty() ? "." : directory);
}

void PosixFileStore::beforeRename(const std::string& /*temporaryPath*/) {}

}  // namespace pelmor
