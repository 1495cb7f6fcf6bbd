// Whole-file reads and crash-safe replacement of files with the Win32 file API.
#pragma once

#include <string>
#include <string_view>

#include "monitor/settings_file.h"

namespace pelmor::win32 {

class Win32FileStore : public FileStore {
public:
    // Paths are UTF-8; files are read and written as bytes, so CRLF stays CRLF.
    ReadResult read(const std::string& path) override;

    // Writes a temporary file in the same folder, flushes it to the disk, then puts it in the
    // old file's place (ReplaceFileW keeps the old file's attributes and security), so the
    // file holds its old or its new content whatever happens. After a failure the old file is
    // untouched and no temporary file is left.
    std::string replace(const std::string& path, std::string_view bytes) override;

    // Deletes `.pelm.ini.XXXXXX` files left in the file's folder by saves that were killed
    // midway: only plain files named exactly so. One that a running save is still writing is
    // open without sharing, and so is left alone.
    void removeStaleTemporaries(const std::string& path) override;

protected:
    // Runs when the temporary file is complete and flushed, just before it takes the old
    // file's place. Does nothing; tests override it.
    virtual void beforeReplace(const std::wstring& temporaryPath);
};

}  // namespace pelmor::win32
