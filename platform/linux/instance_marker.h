// The instance marker: every running copy locks a per-user file named after the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "res/texts.h"

namespace pelmor {

// The directory for the marker file: `runtimeDir` (XDG_RUNTIME_DIR, null when unset) when it is
// an absolute path to a directory of this user that nobody else can write, otherwise
// `<fallbackParent>/<name>-<uid>`, made 0700 on first use. Empty when neither is safe.
std::string instanceMarkerDirectory(std::string_view name, const char* runtimeDir,
                                    const std::string& fallbackParent = "/tmp");
// The same, with XDG_RUNTIME_DIR taken from the environment.
std::string instanceMarkerDirectory(std::string_view name);

// Marks the running copy for other processes. It never keeps a second copy from running:
// the first copy owns the marker, later copies hold it without owning it.
class InstanceMarker {
public:
    // Opens or creates `<directory>/<name>.lock` and tries to own it; empty when the file
    // cannot be opened as a regular file of this user.
    static std::optional<InstanceMarker> create(std::string_view name,
                                                const std::string& directory);

    InstanceMarker(InstanceMarker&& other) noexcept;
    InstanceMarker& operator=(InstanceMarker&& other) noexcept;
    InstanceMarker(const InstanceMarker&) = delete;
    InstanceMarker& operator=(const InstanceMarker&) = delete;
    ~InstanceMarker();

    // True when this copy owns the marker (no other copy held it when it was created).
    bool owner() const { return owner_; }
    // Gives up ownership so that a later copy can own the marker; does nothing for a non-owner.
    void release();

private:
    explicit InstanceMarker(int fd, bool owner) : fd_(fd), owner_(owner) {}

    int fd_ = -1;
    bool owner_ = false;
};

}  // namespace pelmor
