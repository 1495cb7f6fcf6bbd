// The instance marker as an advisory lock on a file in a directory only this user can change.
#include "platform/linux/instance_marker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace pelmor {

namespace {

// Nobody but this user may create, rename or remove entries in the directory, so a file in it
// cannot be swapped for a link or another user's file.
bool isPrivateDirectory(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isUsableRuntimeDirectory(const char* runtimeDir) {
    if (runtimeDir == nullptr || runtimeDir[0] != '/') {
        return false;
    }
    struct stat info {};
    return ::stat(runtimeDir, &info) == 0 && isPrivateDirectory(info);
}

// `<parent>/<name>-<uid>`, made 0700 when missing. It is checked with lstat, so a symbolic link
// planted under that name, or a directory someone else made, is refused rather than used.
std::string privateFallbackDirectory(std::string_view name, const std::string& parent) {
    std::string directory = parent + "/" + std::string(name) + "-" + std::to_string(geteuid());
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0 || !isPrivateDirectory(info)) {
        return {};
    }
    return directory;
}

// The lock file opened for reading and writing, or -1. O_NOFOLLOW refuses a symbolic link,
// O_NONBLOCK keeps a FIFO of that name from blocking the open.
int openMarkerFile(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string instanceMarkerDirectory(std::string_view name, const char* runtimeDir,
                                    const std::string& fallbackParent) {
    if (isUsableRuntimeDirectory(runtimeDir)) {
        return runtimeDir;
    }
    return privateFallbackDirectory(name, fallbackParent);
}

std::string instanceMarkerDirectory(std::string_view name) {
    return instanceMarkerDirectory(name, std::getenv("XDG_RUNTIME_DIR"));
}

std::optional<InstanceMarker> InstanceMarker::create(std::string_view name,
                                                     const std::string& directory) {
    if (directory.empty()) {
        return std::nullopt;
    }
    const int fd = openMarkerFile(directory + "/" + std::string(name) + ".lock");
    if (fd < 0) {
        return std::nullopt;
    }
    // The lock belongs to this open file description: another copy, or another open of the
    // same file, finds it taken and carries on as a non-owner.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return InstanceMarker(fd, true);
    }
    if (errno == EWOULDBLOCK) {
        return InstanceMarker(fd, false);
    }
    ::close(fd);
    return std::nullopt;
}

InstanceMarker::InstanceMarker(InstanceMarker&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owner_(std::exchange(other.owner_, false)) {}

InstanceMarker& InstanceMarker::operator=(InstanceMarker&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        owner_ = std::exchange(other.owner_, false);
    }
    return *this;
}

InstanceMarker::~InstanceMarker() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The file stays open, and is never removed: unlinking a lock file lets two copies lock two
// different files of the same name.
void InstanceMarker::release() {
    if (owner_) {
        ::flock(fd_, LOCK_UN);
        owner_ = false;
    }
}

}  // namespace pelmor
