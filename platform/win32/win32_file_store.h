// Whole-file reads and crash-safe replacement of files with the Win32 file API.
#pragma once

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

    // Temporary files `.<name>.XXXXXX` that saves killed midway left in the file's folder,
    // and the backups `rf<hex>.tmp` that an interrupted ReplaceFileW (used by earlier versions)
    // left there: plain files only. One that a running save is still writing cannot be read,
    // as it is open without sharing.
    std::vector<Leftover> leftovers(const std::string& path) override;
    std::string restore(const std::string& leftover, const std::string& path) override;
    void discard(const std::string& leftover) override;

protected:
    // Runs when the temporary file is complete and flushed, just before it takes the old
    // file's place. Does nothing; tests override it.
    virtual void beforeReplace(const std::wstring& temporaryPath);
};

}  // namespace pelmor::win32
