// Whole-file reads and crash-safe replacement of files on a POSIX file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "monitor/settings_file.h"

namespace pelmor {

class PosixFileStore : public FileStore {
public:
    // Reads a regular file only, without opening anything else at the path (a pipe would wait
    // for a writer, a device may act on being opened).
    ReadResult read(const std::string& path) override;

    // Writes a temporary file `.<name>.XXXXXX` beside the target, syncs it and renames it over
    // the target, so the target holds either its old or its new content whatever happens in
    // between. A symbolic link stays a link: the file it points to is replaced or, when missing,
    // created.
    std::string replace(const std::string& path, std::string_view bytes) override;
    bool newContentInPlace() const override { return newContentInPlace_; }

    // Temporary files of replaces that were killed midway: regular files of this user, named
    // exactly as replace names them, that no running replace holds.
    std::vector<Leftover> leftovers(const std::string& path) override;
    // Renames the leftover over the file (the link's target for a link) and syncs the folder.
    std::string restore(const std::string& leftover, const std::string& path) override;
    // Deletes the temporary file if it is still one that no running replace holds.
    void discard(const std::string& leftover) override;

protected:
    // Runs when the temporary file is complete and synced, just before the rename: the moment
    // a crash must not cost the old file. Does nothing; tests override it to stop there.
    virtual void beforeRename(const std::string& temporaryPath);
    // Makes the rename durable; returns the reason on failure. Tests override it to fail.
    virtual std::string syncDirectory(const std::string& directory);

private:
    bool newContentInPlace_ = false;
};

}  // namespace pelmor
