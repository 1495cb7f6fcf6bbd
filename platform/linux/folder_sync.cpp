// fsync on a folder, which is what makes its entries survive a power cut.
#include "platform/linux/folder_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/linux/file_descriptor.h"

namespace pelmor {

namespace {

std::string failure(const char* step, int error) {
    return std::string(step) + ": " + std::system_category().message(error);
}

}  // namespace

std::string syncFolder(const std::string& directory) {
    const FileDescriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        return failure("cannot open the directory to sync it", errno);
    }
    return syncFolder(folder.get());
}

std::string syncFolder(int directoryFd) {
    if (::fsync(directoryFd) != 0 && errno != EINVAL) {
        return failure("cannot sync the directory", errno);
    }
    return {};
}

}  // namespace pelmor
