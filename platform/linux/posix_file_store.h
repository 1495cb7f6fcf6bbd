// Whole-file reads and crash-safe replacement of files on a POSIX file system.
#pragma once

#include <string>
#include <string_view>

#include "monitor/settings_file.h"

namespace pelmor {

class PosixFileStore : public FileStore {
public:
    ReadResult read(const std::string& path) override;

    // Writes a temporary file beside the target, syncs it and renames it over the target, so
    // the target holds either its old or its new content whatever happens in between.
    std::string replace(const std::string& path, std::string_view bytes) override;

protected:
    // Runs when the temporary file is complete and synced, just before the rename: the moment
    // a crash must not cost the old file. Does nothing; tests override it to stop there.
    virtual void beforeRename(const std::string& temporaryPath);
};

}  // namespace pelmor
