// Whole-file reads and crash-safe replacement of files with the Win32 file API.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/settings_file.h"

namespace pelmor::win32 {

class Win32FileStore : public FileStore {
public:
    // Paths are UTF-8; files are read and written as bytes, so CRLF stays CRLF.
    ReadResult read(const std::string& path) override;

    // Writes a temporary file `.<name>.XXXXXX` in the same folder, flushes it to the disk,
    // gives it the old file's attributes and permissions, then renames it over the old file in
    // one step, so the name holds the old or the new file at every moment. After a failure the
    // old file is untouched and no temporary file is left.
    std::string replace(const std::string& path, std::string_view bytes) override;

    ~Win32FileStore() override;

    // Temporary files `.<name>.XXXXXX` that saves killed midway left in the file's folder,
    // and the backups `rf<hex>.tmp` that an interrupted ReplaceFileW (used by earlier versions)
    // left there: plain files of this user's with no other name, no folders, links or files
    // made read-only. Each is opened so that nobody else writes, renames or deletes it, read
    // through that handle, and held until it is restored, discarded or let go of. One that a
    // running save is still writing or about to rename cannot be opened so, and is not listed.
    std::vector<Leftover> leftovers(const std::string& path) override;
    // Renames the held leftover over the file, through its handle.
    std::string restore(const std::string& leftover, const std::string& path) override;
    // Deletes the held leftover, through its handle.
    void discard(const std::string& leftover) override;
    void letGoOfLeftovers() override;

protected:
    // Runs when the temporary file is complete and flushed, just before it takes the old
    // file's place. Does nothing; tests override it.
    virtual void beforeReplace(const std::wstring& temporaryPath);

private:
    std::map<std::string, void*> held_;  // the leftovers held, with their file handles
};

}  // namespace pelmor::win32
