// Whole-file reads and crash-safe replacement of files with the Win32 file API.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/settings_file.h"

namespace pelmor::win32 {

// What a start knows of a file found beside the settings file with a leftover's name.
struct LeftoverFacts {
    bool onDisk = true;             // a file on a disk, not a device or a pipe
    std::uint32_t attributes = 0;   // FILE_ATTRIBUTE_*
    std::uint32_t links = 1;        // its names
    bool volumeKeepsOwners = true;  // the volume keeps owners and access lists
    bool ownedByUser = false;       // its owner is this user (asked only where kept)
};
// Whether a start may take such a file as what a save cut short left: a plain file (no
// folder, link or file made read-only) with one name, and this user's where files have owners.
bool mayTakeLeftover(const LeftoverFacts& facts);

class Win32FileStore : public FileStore {
public:
    // Paths are UTF-8; files are read and written as bytes, so CRLF stays CRLF.
    ReadResult read(const std::string& path) override;

    // Writes a temporary file `.<name>.XXXXXX` in the same folder, flushes it to the disk,
    // gives it the old file's attributes and permissions, then renames it over the old file in
    // one step, so the name holds the old or the new file at every moment. A file that is
    // read-only, a folder or held open by another program is refused before anything is made.
    // After a failure the old file is untouched and no temporary file is left.
    std::string replace(const std::string& path, std::string_view bytes) override;
    bool newContentInPlace() const override { return newContentInPlace_; }

    ~Win32FileStore() override;

    // Temporary files `.<name>.XXXXXX` that saves killed midway left in the file's folder,
    // and the backups `rf<hex>.tmp` that an interrupted ReplaceFileW (used by earlier versions)
    // left there, as far as mayTakeLeftover accepts them. Each is opened so that nobody else
    // writes, renames or deletes it, read through that handle, and held until it is restored,
    // discarded or let go of. One that a running save is still writing or about to rename
    // cannot be opened so, and is not listed.
    std::vector<Leftover> leftovers(const std::string& path) override;
    // Flushes the held leftover to the disk, then renames it over the file, through its
    // handle, and flushes the folder. One whose flush fails stays where it is.
    std::string restore(const std::string& leftover, const std::string& path) override;
    // Deletes the held leftover, through its handle, and flushes the folder.
    void discard(const std::string& leftover) override;
    void letGoOfLeftovers() override;

    // A mutex named after the file's full path, in this session.
    void lockSaves(const std::string& path) override;
    void unlockSaves() override;

protected:
    // Runs when half of a save's temporary file is written. Does nothing; tests override it.
    virtual void halfWritten(const std::wstring& temporaryPath);
    // Runs when a complete and flushed file, a save's temporary file or a held leftover, is
    // about to take the old file's place. Does nothing; tests override it.
    virtual void beforeReplace(const std::wstring& temporaryPath);
    // Runs once when lockSaves finds the lock held by another copy, before it waits. Does
    // nothing; tests override it.
    virtual void whileSavesLocked();
    // Flushes an open file to the disk; returns the reason on failure. Tests override it.
    virtual std::string flushToDisk(void* file);
    // Flushes the names in the folder of `path` to the disk, after a rename or a deletion that
    // was not written through; returns the reason on failure. Tests override it to count.
    virtual std::string flushFolderOf(const std::wstring& path);

private:
    bool newContentInPlace_ = false;
    std::map<std::string, void*> held_;  // the leftovers held, with their file handles
    void* savesLock_ = nullptr;          // the mutex, while it is held
};

}  // namespace pelmor::win32
