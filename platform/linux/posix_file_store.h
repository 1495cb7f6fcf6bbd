// Whole-file reads and crash-safe replacement of files on a POSIX file system.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/settings_file.h"
#include "platform/linux/file_descriptor.h"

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

    // Temporary files of replaces that were killed midway: regular files of this user with
    // no other name, named exactly as replace names them, that no running replace holds.
    // Each is locked as a running replace locks its own, read through that descriptor, and
    // held until it is restored, discarded or let go of.
    std::vector<Leftover> leftovers(const std::string& path) override;
    // Syncs the held leftover to the disk, then renames it over the file (the link's target
    // for a link) and syncs the folder. One whose sync fails stays where it is.
    std::string restore(const std::string& leftover, const std::string& path) override;
    // Deletes the held leftover if its name still names what was read.
    void discard(const std::string& leftover) override;
    void letGoOfLeftovers() override;

    // An exclusive lock on `.<name>.lock` beside the file (the link's target for a link), made
    // when missing and kept there.
    void lockSaves(const std::string& path) override;
    void unlockSaves() override;

protected:
    // Runs when a temporary file has just been made, before it is locked: the moment another
    // copy's start may take the empty file for debris. Does nothing; tests override it.
    virtual void afterCreate(const std::string& temporaryPath);
    // Runs just before a complete and synced temporary file, a replace's or a held leftover's,
    // is renamed over the file: the moment a crash must not cost the old file, and another
    // copy must not lose a save. Does nothing; tests override it to stop there.
    virtual void beforeRename(const std::string& temporaryPath);
    // Runs once when lockSaves finds the lock held by another copy, before it waits. Does
    // nothing; tests override it.
    virtual void whileSavesLocked();
    // Flushes a file to the disk; returns the reason on failure. Tests override it to fail.
    virtual std::string syncFile(int fd);
    // Makes a rename or a removal in the folder durable; returns the reason on failure. Tests
    // override it to fail.
    virtual std::string syncDirectory(const std::string& directory);

private:
    // A leftover found and locked: its folder, its name there, and what was opened.
    struct HeldLeftover {
        FileDescriptor folder;
        std::string name;
        FileDescriptor file;  // holds the lock
        struct stat opened;
    };
    // The held leftover, if its name still names the file that was read.
    HeldLeftover* heldStill(const std::string& leftover);

    bool newContentInPlace_ = false;
    std::map<std::string, HeldLeftover> held_;
    FileDescriptor savesLock_{-1};
};

}  // namespace pelmor
