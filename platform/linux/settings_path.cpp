// Choice of the settings file's location, and the folders it needs.
#include "platform/linux/settings_path.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/linux/file_descriptor.h"
#include "platform/linux/folder_sync.h"

namespace pelmor {

namespace {

// Set by the build that packages make (PELMOR_FOR_INSTALLATION in CMake): such a program keeps
// its settings out of the folder it is installed in, wherever that is.
#ifdef PELMOR_BUILT_FOR_INSTALLATION
constexpr bool kBuiltForInstallation = true;
#else
constexpr bool kBuiltForInstallation = false;
#endif

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string joinPath(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string configurationHome(const char* xdgConfigHome, const char* home) {
    if (isAbsolute(xdgConfigHome)) {
        return xdgConfigHome;
    }
    if (isAbsolute(home)) {
        return joinPath(home, ".config");
    }
    return {};
}

// The folder a path is in ("/" for one in the root).
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Makes the folder, private to the user, and its name durable in its parent: the saves sync
// the folder itself, which keeps the file but not the folder's own name through a power cut.
void makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0) {
        syncFolder(parentOf(path));
    }
}

// Like `mkdir -p`. Failures are left for the file's own writes to meet.
void makeDirectories(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        makeDirectory(path.substr(0, slash));
    }
    makeDirectory(path);
}

std::string readLink(const char* path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path, buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string homeFromPasswordDatabase() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

}  // namespace

std::string executableDirectory() {
    const std::string exe = readLink("/proc/self/exe");
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

// Trying it is the only honest test: access(W_OK) says yes to root on a read-only mount and
// knows nothing of quotas or immutable folders. The file tried has no name where the file
// system allows it (O_TMPFILE), so a power cut leaves nothing behind; elsewhere it is named as
// a save's temporary file, which the next start clears should a cut leave it.
bool canCreateFilesIn(const std::string& directory) {
    const FileDescriptor unnamed(::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (unnamed.get() >= 0) {
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return false;  // refused as any new file would be
    }
    std::string pattern = joinPath(directory, "." + std::string(kSettingsFileName) + ".XXXXXX");
    const FileDescriptor named(::mkostemp(pattern.data(), O_CLOEXEC));
    if (named.get() < 0) {
        return false;
    }
    ::unlink(pattern.c_str());
    syncFolder(directory);
    return true;
}

bool isSystemLocation(const std::string& directory) {
    for (const std::string_view root : {"/usr", "/bin", "/sbin", "/opt"}) {
        if (directory.starts_with(root) &&
            (directory.size() == root.size() || directory[root.size()] == '/')) {
            return true;
        }
    }
    return false;
}

SettingsPlace settingsPlaceFor(const std::string& exeDir, bool builtForInstallation) {
    return builtForInstallation || isSystemLocation(exeDir) ? SettingsPlace::ConfigurationFolder
                                                            : SettingsPlace::BesideExecutable;
}

std::string settingsFilePath(SettingsPlace place, const std::string& exeDir,
                             const char* xdgConfigHome, const char* home,
                             const DirectoryCheck& isWritable) {
    std::string besideExecutable;
    if (place == SettingsPlace::BesideExecutable && !exeDir.empty()) {
        besideExecutable = joinPath(exeDir, kSettingsFileName);
        if (pathExists(besideExecutable) || isWritable(exeDir)) {
            return besideExecutable;
        }
    }
    const std::string configHome = configurationHome(xdgConfigHome, home);
    if (configHome.empty()) {
        return besideExecutable;
    }
    const std::string folder = joinPath(configHome, "pelmor");
    makeDirectories(folder);
    return joinPath(folder, kSettingsFileName);
}

std::string settingsFilePath() {
    const char* home = std::getenv("HOME");
    const std::string passwordHome = isAbsolute(home) ? std::string() : homeFromPasswordDatabase();
    const std::string exeDir = executableDirectory();
    return settingsFilePath(settingsPlaceFor(exeDir, kBuiltForInstallation), exeDir,
                            std::getenv("XDG_CONFIG_HOME"),
                            passwordHome.empty() ? home : passwordHome.c_str());
}

}  // namespace pelmor
